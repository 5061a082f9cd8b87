import { describe, expect, it } from 'vitest';
import { formatBusinessDateTime, formatBusinessTime } from './businessTime';

// The suite runs this file under several machine zones; every expectation is zone-independent.
describe('business time formatting', () => {
  it.each([
    ['2026-03-04T16:07:09Z', '2026/3/5 00:07:09', '00:07:09'],
    ['2026-03-05T00:07:09+08:00', '2026/3/5 00:07:09', '00:07:09'],
    ['2026-03-04T11:07:09-05:00', '2026/3/5 00:07:09', '00:07:09'],
    ['2026-03-04T16:07:09.999Z', '2026/3/5 00:07:09', '00:07:09'],
    ['2026-03-05', '2026/3/5 08:00:00', '08:00:00'],
    ['2026-12-31T15:59:59Z', '2026/12/31 23:59:59', '23:59:59'],
    ['2026-12-31T16:00:00Z', '2027/1/1 00:00:00', '00:00:00'],
    [Date.UTC(2026, 2, 4, 16, 7, 9), '2026/3/5 00:07:09', '00:07:09'],
    [0, '1970/1/1 08:00:00', '08:00:00'],
  ])('%j reads %j and %j', (value, dateTime, time) => {
    expect(formatBusinessDateTime(value)).toBe(dateTime);
    expect(formatBusinessTime(value)).toBe(time);
  });

  it.each([
    ['abc', 'abc', ''],
    ['', '-', ''],
    [Number.NaN, '-', ''],
    [null, '-', ''],
    [undefined, '-', ''],
    ['2026-13-45T99:00:00Z', '2026-13-45T99:00:00Z', ''],
  ])('unreadable %j gives %j and %j', (value, dateTime, time) => {
    expect(formatBusinessDateTime(value)).toBe(dateTime);
    expect(formatBusinessTime(value)).toBe(time);
  });

  it('reads a date and time without designator as machine-local time', () => {
    const local = new Date(2026, 2, 5, 10, 30, 0).getTime();
    expect(formatBusinessDateTime('2026-03-05T10:30:00')).toBe(formatBusinessDateTime(local));
    expect(formatBusinessDateTime('2026-03-05 10:30:00')).toBe(formatBusinessDateTime(local));
  });
});
