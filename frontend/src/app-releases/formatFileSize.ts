const units = ['B', 'KB', 'MB', 'GB'];

/** A package size for people: "-" for nothing, whole bytes, else one decimal in KB, MB or GB. */
export function formatFileSize(size: number): string {
  if (!Number.isFinite(size) || size <= 0) return '-';
  let value = size;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return `${unit === 0 ? Math.round(value).toFixed(0) : value.toFixed(1)} ${units[unit]}`;
}
