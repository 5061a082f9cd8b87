import { describe, expect, it } from 'vitest';
import { tableRoster } from './roster';
import { formatPlayTime, nowPlaying } from '../voice/nowPlaying';
import { PACKAGE_HASH, runtime } from '../testing/snapshots';

describe('tableRoster', () => {
  const snapshot = runtime('preparing', 1, {
    participants: [
      {
        participantId: 1,
        tabletId: 11,
        nickname: '小林',
        seatId: 's2',
        enteredAt: '2026-12-18T10:00:00Z',
        resourcesHash: PACKAGE_HASH,
      },
      {
        participantId: 2,
        tabletId: 12,
        nickname: '阿杰',
        seatId: null,
        enteredAt: '2026-12-18T10:01:00Z',
        resourcesHash: 'old',
      },
      { participantId: 3, tabletId: 13, nickname: '', seatId: '', enteredAt: null, resourcesHash: PACKAGE_HASH },
      { participantId: 4, tabletId: 14, nickname: '甲', seatId: 's9', enteredAt: null, resourcesHash: null },
    ],
  });

  it('lists every participant with role, entry and resources', () => {
    expect(tableRoster(snapshot)).toEqual([
      { participantId: 1, tabletId: 11, nickname: '小林', seatName: '管家', entered: true, resourcesReady: true },
      { participantId: 2, tabletId: 12, nickname: '阿杰', seatName: null, entered: true, resourcesReady: false },
      { participantId: 3, tabletId: 13, nickname: '', seatName: null, entered: false, resourcesReady: true },
      { participantId: 4, tabletId: 14, nickname: '甲', seatName: 's9', entered: false, resourcesReady: false },
    ]);
  });

  it('is empty without a snapshot or participants', () => {
    expect(tableRoster(null)).toEqual([]);
    expect(tableRoster({ ...snapshot, participants: null })).toEqual([]);
  });
});

describe('nowPlaying', () => {
  it('takes the first playing and the first waiting item', () => {
    const queue = [
      { audioId: 'a', status: 'finished', text: '开场' },
      { audioId: 'b', status: 'playing', text: '介绍' },
      { audioId: 'c', status: 'pending', text: '线索' },
      { audioId: 'd', status: 'pending', text: '尾声' },
    ];
    expect(nowPlaying(queue)).toEqual({ playing: queue[1], next: queue[2] });
  });

  it('is empty when nothing plays or waits', () => {
    expect(nowPlaying([{ audioId: 'a', status: 'finished', text: '开场' }])).toEqual({ playing: null, next: null });
    expect(nowPlaying([])).toEqual({ playing: null, next: null });
  });

  it.each([
    [0, '00:00'],
    [7.9, '00:07'],
    [750, '12:30'],
    [null, '--:--'],
    [Number.NaN, '--:--'],
    [Number.POSITIVE_INFINITY, '--:--'],
  ])('%s s reads %s', (seconds, text) => {
    expect(formatPlayTime(seconds)).toBe(text);
  });
});
