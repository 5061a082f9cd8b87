// Questions put to the host in the page's own dialog: `confirmAction` queues one and resolves
// with the answer once `ConfirmDialogHost` (mounted once at the console's root) has it.

export interface ConfirmRequest {
  /** The question, shown as it stands. */
  message: string;
  /** Text of the button that agrees; "确定" unless given. */
  confirmLabel?: string;
  /** Text of the button that declines; "取消" unless given. */
  cancelLabel?: string;
}

export interface PendingConfirm {
  id: number;
  message: string;
  confirmLabel: string;
  cancelLabel: string;
  answer: (ok: boolean) => void;
}

type Listener = () => void;

let nextId = 1;
let queue: readonly PendingConfirm[] = [];
const listeners = new Set<Listener>();
let hosts = 0;

function publish(next: readonly PendingConfirm[]) {
  queue = next;
  for (const listener of listeners) listener();
}

/**
 * Asks `message` and resolves with true when the host agrees, false when they decline (the
 * cancel button or Escape). Questions asked while one is open wait their turn.
 */
export function confirmAction(request: ConfirmRequest): Promise<boolean> {
  if (hosts === 0) return Promise.reject(new Error('confirmation dialog is not mounted'));
  return new Promise<boolean>((resolve) => {
    const id = nextId++;
    const pending: PendingConfirm = {
      id,
      message: request.message,
      confirmLabel: request.confirmLabel ?? '确定',
      cancelLabel: request.cancelLabel ?? '取消',
      answer: (ok) => {
        if (!queue.some((entry) => entry.id === id)) return;
        publish(queue.filter((entry) => entry.id !== id));
        resolve(ok);
      },
    };
    publish([...queue, pending]);
  });
}

/** The question on show, if any. */
export function currentConfirm(): PendingConfirm | undefined {
  return queue[0];
}

export function subscribeConfirms(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** Counts a mounted host; the function returned uncounts it, declining what is still open. */
export function registerConfirmHost(): () => void {
  hosts += 1;
  return () => {
    hosts -= 1;
    if (hosts === 0) for (const entry of queue) entry.answer(false);
  };
}
