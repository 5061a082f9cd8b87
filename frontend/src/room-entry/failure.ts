// The text form of a failure as the room console shows it: the error's kind, a colon and a
// blank, then its message. Errors of the API client and of the page are of kind "Error".

export function failureText(error: unknown): string {
  if (error instanceof Error) {
    const kind = error.name === 'ApiError' || error.name === '' ? 'Error' : error.name;
    return `${kind}: ${error.message}`;
  }
  return `Error: ${String(error)}`;
}

/** HTTP status of a refusal by the service, or undefined for any other failure. */
export function httpStatusOf(error: unknown): number | undefined {
  if (error instanceof Error && 'status' in error) {
    const status = (error as { status?: unknown }).status;
    if (typeof status === 'number') return status;
  }
  return undefined;
}
