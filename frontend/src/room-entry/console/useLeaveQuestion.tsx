// Leaving the room while this console broadcasts a running game: every way out asks first in
// the page's own dialog, since the room falls silent while the game goes on. Navigation inside
// the console is held by the router's blocker; sign-out and closing the window ask the guard.
import { useBlocker } from '@tanstack/react-router';
import { useEffect } from 'react';
import { confirmAction, type ConfirmRequest } from '../../shared/confirmAction';
import { leaveGuard } from '../../shared/leaveGuard';

export const LEAVE_QUESTION: ConfirmRequest = {
  message: '本机正在为这场游戏播报。离开房间后，房间的播报和现场收音会停止，游戏仍会继续进行。确定离开吗？',
  confirmLabel: '离开并停止播报',
  cancelLabel: '留在房间',
};

/** Asks before every way out while `broadcasting`. */
export function useLeaveQuestion(broadcasting: boolean): void {
  useEffect(() => {
    if (!broadcasting) return;
    return leaveGuard.hold(() => confirmAction(LEAVE_QUESTION));
  }, [broadcasting]);
  useBlocker({
    shouldBlockFn: async () => !(await leaveGuard.mayLeave()),
    disabled: !broadcasting,
    enableBeforeUnload: false,
  });
}
