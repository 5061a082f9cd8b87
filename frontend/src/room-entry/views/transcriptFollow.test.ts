import { describe, expect, it } from 'vitest';
import { AT_END_PX, SETTLE_MS, TranscriptFollow } from './transcriptFollow';

function setup() {
  const clock = { now: 1000 };
  const follow = new TranscriptFollow(() => clock.now);
  return { clock, follow };
}

describe('transcript follow rule', () => {
  it('follows new lines while at the bottom, stays put and counts once the host scrolls up', () => {
    const { clock, follow } = setup();
    expect(follow.lines(10)).toBe(true);
    follow.movedToEnd();
    clock.now += SETTLE_MS;
    follow.scrolled(0);
    expect(follow.lines(11)).toBe(true);
    expect(follow.state()).toEqual({ following: true, unseen: 0 });

    clock.now += SETTLE_MS;
    follow.scrolled(500);
    expect(follow.state()).toEqual({ following: false, unseen: 0 });
    expect(follow.lines(12)).toBe(false);
    expect(follow.lines(14)).toBe(false);
    expect(follow.state()).toEqual({ following: false, unseen: 3 });
    // Scrolling further up keeps the count from the moment the host left.
    follow.scrolled(900);
    expect(follow.state().unseen).toBe(3);

    // Back at the bottom by hand: follows again, nothing unseen.
    follow.scrolled(AT_END_PX);
    expect(follow.state()).toEqual({ following: true, unseen: 0 });
    expect(follow.lines(15)).toBe(true);
  });

  it('jump to latest follows again and counts afresh the next time the host leaves', () => {
    const { clock, follow } = setup();
    follow.lines(5);
    follow.scrolled(200);
    follow.lines(9);
    expect(follow.state().unseen).toBe(4);
    follow.jump();
    expect(follow.state()).toEqual({ following: true, unseen: 0 });
    expect(follow.lines(10)).toBe(true);
    follow.movedToEnd();
    clock.now += SETTLE_MS + 1;
    follow.scrolled(300);
    follow.lines(12);
    expect(follow.state()).toEqual({ following: false, unseen: 2 });
  });

  it.each([
    { name: 'within the settling time after its own scroll', after: SETTLE_MS - 1, touched: false, following: true },
    { name: 'once the settling time is over', after: SETTLE_MS, touched: false, following: false },
    { name: 'when the host touched the list meanwhile', after: 10, touched: true, following: false },
  ])('a position short of the end counts as leaving only $name', ({ after, touched, following }) => {
    const { clock, follow } = setup();
    follow.lines(100);
    follow.movedToEnd();
    clock.now += after;
    if (touched) follow.touched();
    follow.scrolled(AT_END_PX + 1);
    expect(follow.state().following).toBe(following);
  });

  it('never counts below zero when the list gets shorter while the host is away', () => {
    const { follow } = setup();
    follow.lines(50);
    follow.scrolled(400);
    follow.lines(20);
    expect(follow.state()).toEqual({ following: false, unseen: 0 });
    follow.lines(23);
    expect(follow.state().unseen).toBe(3);
  });
});
