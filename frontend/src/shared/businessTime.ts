// Business times of the venue, shown in UTC+8 whatever the machine's own zone.

export const BUSINESS_TIME_ZONE = 'Etc/GMT-8';
export const BUSINESS_LOCALE = 'zh-CN';

const partsFormat = new Intl.DateTimeFormat(BUSINESS_LOCALE, {
  timeZone: BUSINESS_TIME_ZONE,
  year: 'numeric',
  month: 'numeric',
  day: 'numeric',
  hour: '2-digit',
  minute: '2-digit',
  second: '2-digit',
  hourCycle: 'h23',
});

// ISO 8601 date (extended form), optionally followed by a time of day with minutes, optional
// seconds and fraction, and an optional zone designator. "T" may also be written as a blank, as
// the service does in some texts. Engines' Date.parse reads much more than this ("12",
// "March 5, 2026") in ways that differ between them, so only these forms are read.
const isoDateTime =
  /^(\d{4})-(\d{2})-(\d{2})(?:[Tt ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?(?:([Zz])|([+-])(\d{2}):?(\d{2}))?)?$/;

const monthDays = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];

function daysInMonth(year: number, month: number): number {
  const leap = (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0;
  return month === 2 && leap ? 29 : monthDays[month - 1];
}

/** Milliseconds since 1970 of an ISO 8601 text, or null when the text is not one of its forms. */
export function parseIsoTime(text: string): number | null {
  const m = isoDateTime.exec(text);
  if (!m) return null;
  const [year, month, day] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const hasTime = m[4] !== undefined;
  const [hour, minute, second] = [Number(m[4] ?? 0), Number(m[5] ?? 0), Number(m[6] ?? 0)];
  const millisecond = m[7] === undefined ? 0 : Number(m[7].slice(0, 3).padEnd(3, '0'));
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return null;
  if (hour > 23 || minute > 59 || second > 59) return null;

  const date = new Date(0);
  if (hasTime && m[8] === undefined && m[9] === undefined) {
    // A date and time without designator is the machine's local time.
    date.setFullYear(year, month - 1, day);
    date.setHours(hour, minute, second, millisecond);
    return date.getTime();
  }
  // setUTCFullYear, unlike Date.UTC, keeps years below 100 as written.
  date.setUTCFullYear(year, month - 1, day);
  date.setUTCHours(hour, minute, second, millisecond);
  let offsetMinutes = 0;
  if (m[9] !== undefined) {
    const [offsetHours, offsetMins] = [Number(m[10]), Number(m[11])];
    if (offsetHours > 23 || offsetMins > 59) return null;
    offsetMinutes = (m[9] === '-' ? -1 : 1) * (offsetHours * 60 + offsetMins);
  }
  return date.getTime() - offsetMinutes * 60_000;
}

/**
 * The point in time of a service timestamp or a number of milliseconds, or null. ISO texts keep
 * their zone designator; a date alone is midnight UTC; a date and time without designator is
 * local time.
 */
function pointInTime(value: unknown): Date | null {
  let time: number | null;
  if (typeof value === 'number') time = value;
  else if (typeof value === 'string') time = parseIsoTime(value.trim());
  else return null;
  return time !== null && Number.isFinite(time) && Math.abs(time) <= 8.64e15 ? new Date(time) : null;
}

function businessParts(date: Date): Record<string, string> {
  const parts: Record<string, string> = {};
  for (const { type, value } of partsFormat.formatToParts(date)) parts[type] = value;
  return parts;
}

export function formatBusinessDateTime(value: string | number | null | undefined): string {
  const date = pointInTime(value);
  if (!date) return typeof value === 'string' && value !== '' ? value : '-';
  const p = businessParts(date);
  return `${p.year}/${p.month}/${p.day} ${p.hour}:${p.minute}:${p.second}`;
}

export function formatBusinessTime(value: string | number | null | undefined): string {
  const date = pointInTime(value);
  if (!date) return '';
  const p = businessParts(date);
  return `${p.hour}:${p.minute}:${p.second}`;
}
