// The console's own origins: the desktop program's page origin and loopback pages on any port.

const loopbackOrigin = /^http:\/\/(127\.0\.0\.1|localhost)(:\d{1,5})?$/;
export const desktopOrigin = 'lumaro://localhost';

export function isConsoleOrigin(origin: string | undefined): boolean {
  if (!origin) return false;
  return origin === desktopOrigin || loopbackOrigin.test(origin);
}

export const corsMethods = ['GET', 'POST', 'PUT', 'DELETE'];
export const corsRequestHeaders = [
  'Authorization',
  'Content-Type',
  'X-Voice-Owner',
  'X-Voice-Token',
  'X-Capture-Generation',
];
