// Leaving the room while this console broadcasts a running game: every way out asks first in
// the page's own dialog, since the room falls silent while the game goes on. Navigation inside
// the console is held by the router's blocker; sign-out and closing the window ask the guard.
import { useBlocker } from '@tanstack/react-router';
import { useEffect } from 'react';
import { leaveGuard } from '../../shared/leaveGuard';
import { useQuestion, type Question } from '../../shared/useQuestion';

export const LEAVE_QUESTION: Question = {
  title: '离开房间？',
  message: '本机正在为这场游戏播报。离开后房间的播报和现场收音会停止，游戏仍会继续进行。',
  confirmLabel: '离开并停止播报',
  cancelLabel: '留在房间',
  danger: true,
};

/** The leave dialog to draw; asks only while `broadcasting`. */
export function useLeaveQuestion(broadcasting: boolean) {
  const { dialog, ask } = useQuestion();
  useEffect(() => {
    if (!broadcasting) return;
    return leaveGuard.hold(() => ask(LEAVE_QUESTION));
  }, [broadcasting, ask]);
  useBlocker({
    shouldBlockFn: async () => !(await leaveGuard.mayLeave()),
    disabled: !broadcasting,
    enableBeforeUnload: false,
  });
  return dialog;
}
