// The text form of a failure as the room console shows it: the error's kind, a colon and a
// blank, then its message. Errors of the API client and of the page are of kind "Error", and so
// are failures of the transport, which show a Chinese text in place of the engine's own.
import { transportFailureMessage } from '../lib/transportFailure';

export function failureText(error: unknown): string {
  const transport = transportFailureMessage(error);
  if (transport) return `Error: ${transport}`;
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
