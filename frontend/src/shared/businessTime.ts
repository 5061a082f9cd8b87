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

const spacedDateTime = /^(\d{4}-\d{2}-\d{2}) (\d{2}:\d{2})/;

/**
 * The point in time of a service timestamp or a number of milliseconds, or null. ISO texts keep
 * their zone designator; a date alone is midnight UTC; a date and time without designator is
 * local time. A blank between date and time is read like "T", which not every engine does.
 */
function pointInTime(value: unknown): Date | null {
  let time: number;
  if (typeof value === 'number') time = value;
  else if (typeof value === 'string' && value.trim() !== '')
    time = Date.parse(value.trim().replace(spacedDateTime, '$1T$2'));
  else return null;
  return Number.isFinite(time) && Math.abs(time) <= 8.64e15 ? new Date(time) : null;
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
