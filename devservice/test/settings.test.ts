import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { defaultSettings, parseSettings } from '../src/settings.js';

describe('settings', () => {
  it('reads flags over the environment over the defaults', () => {
    const cases: Array<[string[], Record<string, string>, Partial<typeof defaultSettings>]> = [
      [[], {}, { ...defaultSettings }],
      [['--port', '0', '--autopilot'], {}, { port: 0, autopilot: true }],
      [['--port=9100', '--seed', 'x.json'], {}, { port: 9100, seedFile: 'x.json' }],
      [
        [],
        { LUMARO_DEV_ADMIN_PHONE: '13911112222', LUMARO_DEV_ADMIN_PASSWORD: 'env-pw' },
        { adminPhone: '13911112222', adminPassword: 'env-pw' },
      ],
      [
        ['--admin-phone', '1', '--admin-password', 'flag-pw'],
        { LUMARO_DEV_ADMIN_PASSWORD: 'env-pw' },
        { adminPhone: '1', adminPassword: 'flag-pw' },
      ],
    ];
    for (const [argv, env, expected] of cases) {
      const parsed = parseSettings(argv, env);
      assert.ok(parsed.ok, argv.join(' '));
      for (const [k, v] of Object.entries(expected))
        assert.deepEqual(parsed.settings[k as keyof typeof defaultSettings], v, `${argv} ${k}`);
    }
  });

  it('refuses unknown flags and bad values', () => {
    for (const argv of [
      ['--port', 'abc'],
      ['--port', '70000'],
      ['--port'],
      ['--verbose'],
      ['--seed'],
      ['--admin-password', ''],
    ]) {
      assert.equal(parseSettings(argv, {}).ok, false, argv.join(' '));
    }
  });
});
