// Figures derived from the held runtime snapshot.
import type { Activity, PackageDocument, PackageVersion, Participant, RuntimeSnapshot, SessionStatus } from '../types';

/** Seats of the snapshot's package when a snapshot is held, else the fallback; null when unknown. */
export function seatCount(snapshot: RuntimeSnapshot | null, fallback: number | null): number | null {
  if (snapshot) return snapshot.package?.content?.seats?.length ?? 0;
  return fallback;
}

/** Seat count of the newest package version; the first of equal highest versions wins. */
export function newestSeatCount(versions: PackageVersion[] | null | undefined): number | null {
  if (!versions || versions.length === 0) return null;
  let chosen = versions[0];
  for (const entry of versions) if (entry.version > chosen.version) chosen = entry;
  return chosen.content?.seats?.length ?? 0;
}

export function participantsOf(snapshot: RuntimeSnapshot | null): Participant[] {
  return snapshot?.participants ?? [];
}

export function enteredPlayers(snapshot: RuntimeSnapshot | null): Participant[] {
  return participantsOf(snapshot).filter((p) => p.enteredAt != null);
}

export function seatedPlayers(snapshot: RuntimeSnapshot | null): Participant[] {
  return enteredPlayers(snapshot).filter((p) => p.seatId != null && p.seatId !== '');
}

/** Names of the package's seats that no entered player has taken, in seat order. */
export function emptySeatNames(snapshot: RuntimeSnapshot | null): string[] {
  const taken = new Set(seatedPlayers(snapshot).map((p) => String(p.seatId)));
  return (snapshot?.package?.content?.seats ?? [])
    .filter((seat) => !taken.has(String(seat.seatId)))
    .map((seat) => seat.name);
}

/** Participants, entered or not, whose tablet holds the session's package. */
export function readyTablets(snapshot: RuntimeSnapshot | null): number {
  if (!snapshot) return 0;
  const hash = snapshot.package.contentHash;
  return participantsOf(snapshot).filter((p) => p.resourcesHash === hash).length;
}

export function openActivities(snapshot: RuntimeSnapshot | null): Activity[] {
  return (snapshot?.activities ?? []).filter((a) => a.status === 'open');
}

const statusLabels: Record<SessionStatus, string> = {
  preparing: '开场准备',
  running: '游戏进行中',
  paused: '游戏已暂停',
  // A game the story brought to its end, and one the host ended with "结束并归档本局".
  completed: '本局已完成',
  stopped: '本局已结束',
};

export function statusLabel(status: SessionStatus | undefined): string {
  return (status && statusLabels[status]) || statusLabels.preparing;
}

export function isEnded(status: SessionStatus | undefined): boolean {
  return status === 'completed' || status === 'stopped';
}

export function documentTitles(snapshot: RuntimeSnapshot | null): Map<PackageDocument['documentId'], string> {
  const titles = new Map<PackageDocument['documentId'], string>();
  for (const doc of snapshot?.package?.content?.documents ?? []) {
    if (!titles.has(doc.documentId)) titles.set(doc.documentId, doc.title);
  }
  return titles;
}

export function phaseText(snapshot: RuntimeSnapshot | null, fallbackSeats: number | null): string {
  if (isEnded(snapshot?.session.status)) return statusLabel(snapshot?.session.status);
  const titles = documentTitles(snapshot);
  const open = openActivities(snapshot)
    .map((a) => titles.get(a.documentId))
    .filter((title): title is string => Boolean(title));
  if (open.length > 0) return open.join(' / ');
  const seats = seatCount(snapshot, fallbackSeats) ?? 0;
  if (enteredPlayers(snapshot).length < seats) return '等待玩家入场';
  if (seatedPlayers(snapshot).length < seats) return '人物介绍与选角';
  return 'AI 主持进行中';
}

/** Milliseconds left shown as MM:SS, rounded up to the second; minutes never wrap into hours. */
export function formatRemaining(remainingMs: number): string {
  const seconds = Math.max(0, Math.ceil(remainingMs / 1000));
  const minutes = Math.floor(seconds / 60);
  return `${String(minutes).padStart(2, '0')}:${String(seconds % 60).padStart(2, '0')}`;
}
