// The service origin baked in at build time.

export const API_BASE_URL: string = import.meta.env.VITE_API_BASE_URL ?? '';

export const INVALID_BASE_URL_MESSAGE = 'VITE_API_BASE_URL 不是有效 URL';

/** The empty text when `baseUrl` is an absolute URL, otherwise the configuration message. */
export function configErrorOf(baseUrl: string): string {
  try {
    new URL(baseUrl);
    return '';
  } catch {
    return INVALID_BASE_URL_MESSAGE;
  }
}

export function getConfigError(): string {
  return configErrorOf(API_BASE_URL);
}

/** The base URL without one trailing "/", to which request paths are appended. */
export function serviceUrl(path: string): string {
  const base = API_BASE_URL.endsWith('/') ? API_BASE_URL.slice(0, -1) : API_BASE_URL;
  return base + path;
}
