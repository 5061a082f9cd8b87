const decimalId = /^[1-9]\d*$/;

/** The room id of the route, or null when the parameter is not a canonical positive safe integer. */
export function parseRoomId(param: string | undefined): number | null {
  if (param === undefined || !decimalId.test(param)) return null;
  const value = Number(param);
  return Number.isSafeInteger(value) ? value : null;
}
