// Every setting of the stand-in service and its documented local defaults, in one place.

export interface Settings {
  port: number;
  autopilot: boolean;
  seedFile: string | null;
  adminPhone: string;
  adminPassword: string;
}

export const defaultSettings: Readonly<Settings> = {
  port: 8790,
  autopilot: false,
  seedFile: null,
  adminPhone: '13800000000',
  adminPassword: 'lumaro-dev',
};

/** The only address the service listens on. */
export const listenHost = '127.0.0.1';

/** A voice lease that is not renewed for this long is free for another owner. */
export const microphoneLeaseMs = 5000;
/** A playback item that is not renewed for this long counts as interrupted. */
export const playbackLeaseMs = 15000;
/** Download addresses of app releases stay valid this long. */
export const downloadTicketMs = 10 * 60 * 1000;

export const usage = `usage: devservice [--port N] [--autopilot] [--seed FILE] [--admin-phone PHONE] [--admin-password PASSWORD]
  --port N              port on 127.0.0.1 (default ${defaultSettings.port}; 0 picks a free port)
  --autopilot           the simulated tables play by themselves at a human pace
  --seed FILE           load this seed file instead of the bundled one
  --admin-phone PHONE   phone of the admin account (env LUMARO_DEV_ADMIN_PHONE, default ${defaultSettings.adminPhone})
  --admin-password PW   password of the admin account (env LUMARO_DEV_ADMIN_PASSWORD, default ${defaultSettings.adminPassword})`;

/** The flags that take a text, which must not be empty: the setting and the error without it. */
const textOptions = new Map<string, ['seedFile' | 'adminPhone' | 'adminPassword', string]>([
  ['--seed', ['seedFile', 'missing seed file']],
  ['--admin-phone', ['adminPhone', 'missing admin phone']],
  ['--admin-password', ['adminPassword', 'missing admin password']],
]);

export type SettingsResult = { ok: true; settings: Settings } | { ok: false; error: string };

/** Reads the flags, then the environment, then the defaults. */
export function parseSettings(
  argv: readonly string[],
  env: Readonly<Record<string, string | undefined>>,
): SettingsResult {
  const settings: Settings = { ...defaultSettings };
  if (env.LUMARO_DEV_ADMIN_PHONE) settings.adminPhone = env.LUMARO_DEV_ADMIN_PHONE;
  if (env.LUMARO_DEV_ADMIN_PASSWORD) settings.adminPassword = env.LUMARO_DEV_ADMIN_PASSWORD;

  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    const eq = arg.indexOf('=');
    const name = eq > 0 ? arg.slice(0, eq) : arg;
    const inline = eq > 0 ? arg.slice(eq + 1) : undefined;
    const value = (): string | undefined => inline ?? argv[++i];
    switch (name) {
      case '--autopilot':
        settings.autopilot = true;
        break;
      case '--port': {
        const text = value();
        const port = Number(text);
        if (text === undefined || !/^\d+$/.test(text) || port > 65535) {
          return { ok: false, error: `invalid port ${text ?? ''}`.trim() };
        }
        settings.port = port;
        break;
      }
      default: {
        const option = textOptions.get(name);
        if (!option) return { ok: false, error: `unknown option ${arg}` };
        const text = value();
        if (!text) return { ok: false, error: option[1] };
        settings[option[0]] = text;
      }
    }
  }
  return { ok: true, settings };
}
