import { describe, expect, it } from 'vitest';
import { formatBusinessDateTime, formatBusinessTime } from './businessTime';
import { readableTimes, unreadableTimes } from './businessTimeCases';

// The suite runs this file under several machine zones; every expectation is zone-independent.
// tests/webkit runs the same tables in the desktop program's web view.
describe('business time formatting', () => {
  it.each(readableTimes)('%j reads %j and %j', (value, dateTime, time) => {
    expect(formatBusinessDateTime(value)).toBe(dateTime);
    expect(formatBusinessTime(value)).toBe(time);
  });

  it.each(unreadableTimes)('unreadable %j gives %j and %j', (value, dateTime, time) => {
    expect(formatBusinessDateTime(value)).toBe(dateTime);
    expect(formatBusinessTime(value)).toBe(time);
  });

  it('reads a date and time without designator as machine-local time', () => {
    const local = new Date(2026, 2, 5, 10, 30, 0).getTime();
    expect(formatBusinessDateTime('2026-03-05T10:30:00')).toBe(formatBusinessDateTime(local));
    expect(formatBusinessDateTime('2026-03-05 10:30:00')).toBe(formatBusinessDateTime(local));
    expect(formatBusinessDateTime('2026-03-05T10:30')).toBe(formatBusinessDateTime(local));
  });
});
