// Client of the stand-in service's control API (/__dev/) and of the shell's record of opened URLs.

export interface DevApi {
  reset(): Promise<void>;
  get<T = unknown>(path: string): Promise<T>;
  post<T = unknown>(path: string, body?: unknown): Promise<T>;
  remove<T = unknown>(path: string): Promise<T>;
  /** Calls the service's own API as the console would, signed in as the default admin. */
  service<T = unknown>(method: string, path: string, body?: unknown): Promise<T>;
  openedUrls(): Promise<string[]>;
}

export const ADMIN_PHONE = '13800000000';
export const ADMIN_PASSWORD = 'lumaro-dev';

async function envelopeData<T>(response: Response, what: string): Promise<T> {
  const text = await response.text();
  let body: { code?: string; msg?: string; data?: T };
  try {
    body = JSON.parse(text);
  } catch {
    throw new Error(`${what}: status ${response.status}, not JSON: ${text.slice(0, 200)}`);
  }
  if (!response.ok || body.code !== 'SUCCESS') {
    throw new Error(`${what}: status ${response.status}, ${body.code ?? ''} ${body.msg ?? ''}`);
  }
  return body.data as T;
}

export function createDevApi(serviceUrl: string, pageUrl: string): DevApi {
  let token: string | null = null;
  const call = async <T>(method: string, path: string, body?: unknown, auth?: string) => {
    const response = await fetch(serviceUrl + path, {
      method,
      headers: { 'Content-Type': 'application/json', ...(auth ? { Authorization: `Bearer ${auth}` } : {}) },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    return envelopeData<T>(response, `${method} ${path}`);
  };
  const signIn = async () => {
    const session = await call<{ token: string }>('POST', '/auth/login', {
      phone: ADMIN_PHONE,
      password: ADMIN_PASSWORD,
    });
    token = session.token;
    return token;
  };
  return {
    reset: async () => {
      await call('POST', '/__dev/reset', {});
      token = null;
    },
    get: (path) => call('GET', `/__dev${path}`),
    post: (path, body) => call('POST', `/__dev${path}`, body ?? {}),
    remove: (path) => call('DELETE', `/__dev${path}`),
    service: async (method, path, body) => call(method, path, body, token ?? (await signIn())),
    openedUrls: async () => {
      const response = await fetch(`${pageUrl}/__shell/opened`);
      if (!response.ok) throw new Error(`GET /__shell/opened: status ${response.status}`);
      return (await response.json()) as string[];
    },
  };
}
