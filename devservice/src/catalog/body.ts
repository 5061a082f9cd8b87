// Reading the JSON body of a catalogue request.

export type Body = Record<string, unknown>;

export function has(body: Body, key: string): boolean {
  return Object.prototype.hasOwnProperty.call(body, key);
}

export function trimmed(value: unknown): string | null {
  return typeof value === 'string' ? value.trim() : null;
}
