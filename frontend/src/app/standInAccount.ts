// The sign-in hint of builds for the local stand-in service: its default account, shown on the
// login form. Builds for any other service origin carry neither the hint nor the account.

export interface StandInAccount {
  phone: string;
  password: string;
}

// VITE_LUMARO_STAND_IN_HINT is "1" only in builds whose service origin is 127.0.0.1 or
// localhost; elsewhere this folds to null at build time and the account is left out.
const builtForStandIn: StandInAccount | null =
  import.meta.env.VITE_LUMARO_STAND_IN_HINT === '1' ? { phone: '13800000000', password: 'lumaro-dev' } : null;

/** True when `baseUrl` is an origin on this machine (127.0.0.1 or localhost). */
export function isLoopbackOrigin(baseUrl: string): boolean {
  try {
    const { hostname } = new URL(baseUrl);
    return hostname === '127.0.0.1' || hostname === 'localhost';
  } catch {
    return false;
  }
}

/** The account to show under the login form for a page that calls `baseUrl`, or none. */
export function accountHintFor(
  baseUrl: string,
  account: StandInAccount | null = builtForStandIn,
): StandInAccount | null {
  return account && isLoopbackOrigin(baseUrl) ? account : null;
}
