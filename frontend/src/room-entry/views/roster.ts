// The table roster: every participant of the session with nickname, chosen role, whether the
// tablet has entered and whether it holds the session's package.
import type { Id, RuntimeSnapshot } from '../types';

export interface RosterRow {
  participantId: Id;
  tabletId: Id;
  nickname: string;
  /** Name of the chosen seat (a role of the script), or null before a role is chosen. */
  seatName: string | null;
  entered: boolean;
  resourcesReady: boolean;
}

export function tableRoster(snapshot: RuntimeSnapshot | null): RosterRow[] {
  if (!snapshot) return [];
  const seats = new Map<string, string>();
  for (const seat of snapshot.package?.content?.seats ?? []) seats.set(String(seat.seatId), seat.name);
  const hash = snapshot.package?.contentHash;
  return (snapshot.participants ?? []).map((p) => {
    const chosen = p.seatId !== null && p.seatId !== undefined && p.seatId !== '';
    return {
      participantId: p.participantId,
      tabletId: p.tabletId,
      nickname: p.nickname ?? '',
      // A seat id missing from the package still shows that a role was chosen.
      seatName: chosen ? (seats.get(String(p.seatId)) ?? String(p.seatId)) : null,
      entered: p.enteredAt !== null && p.enteredAt !== undefined,
      resourcesReady: Boolean(hash) && p.resourcesHash === hash,
    };
  });
}
