// Runtime snapshots of the test session (41, its package with two seats and one document) and
// the tablets taking part in it.
import type { Participant, RuntimeSnapshot, SessionStatus } from '../types';

/** The one media asset of the package, an image of its document. */
export const ASSET = 'a'.repeat(64);

/** The content hash of the session's package: a tablet holding it has the session's resources. */
export const PACKAGE_HASH = 'pkg-1';

/** The session at `status` and `revision`, any field replaced by `over`. */
export function runtime(status: SessionStatus, revision: number, over: Partial<RuntimeSnapshot> = {}): RuntimeSnapshot {
  return {
    session: { gameSessionId: 41, status, revision, promptVersion: 'p-3' },
    package: {
      contentHash: PACKAGE_HASH,
      content: {
        seats: [
          { seatId: 's1', name: '侦探' },
          { seatId: 's2', name: '管家' },
        ],
        documents: [
          {
            documentId: 'd1',
            title: '庄园地图',
            visibility: 'public',
            text: '一楼\n二楼',
            source: '剧本',
            locator: '第1页',
            media: [{ assetId: ASSET, mimeType: 'image/png' }],
          },
        ],
      },
    },
    participants: [],
    messages: [],
    ...over,
  };
}

/** Tablet `T<id>` of player `玩家<id>` on seat `seatId`: entered and holding the package unless told otherwise. */
export const tablet = (id: string, seatId: string | null, entered = true, hash = PACKAGE_HASH): Participant => ({
  participantId: id,
  tabletId: `T${id}`,
  nickname: `玩家${id}`,
  seatId,
  enteredAt: entered ? '2026-03-05T10:00:00Z' : null,
  resourcesHash: hash,
});
