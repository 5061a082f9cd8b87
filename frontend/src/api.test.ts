import { HttpResponse } from 'msw';
import { describe, expect, it } from 'vitest';
import * as api from './api';
import { fetchCurrentUser, requestLogin } from './app/authApi';
import { TOKEN_KEY } from './lib/credentials';
import { envelope, replyWith, seen, withFakeService } from './test/service';

withFakeService();

const uuidV4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

describe('endpoint table', () => {
  const cases: Array<[string, () => Promise<unknown>, string, string, string]> = [
    ['listRooms', () => api.listRooms({ page: 1, pageSize: 20 }), 'GET', '/admin/rooms?page=1&pageSize=20', ''],
    ['listRooms bare', () => api.listRooms(), 'GET', '/admin/rooms', ''],
    ['createRoom', () => api.createRoom({ name: 'A' }), 'POST', '/admin/rooms', '{"name":"A"}'],
    ['getRoom', () => api.getRoom(7), 'GET', '/admin/rooms/7', ''],
    ['updateRoom', () => api.updateRoom('a/b', { name: 'B' }), 'PUT', '/admin/rooms/a%2Fb', '{"name":"B"}'],
    ['deleteRoom', () => api.deleteRoom(7), 'DELETE', '/admin/rooms/7', ''],
    [
      'prepareRoomGameSession',
      () => api.prepareRoomGameSession(7, { idempotencyKey: 'k' }),
      'POST',
      '/admin/rooms/7/game-sessions/prepare',
      '{"idempotencyKey":"k"}',
    ],
    [
      'getLatestRoomGameSession',
      () => api.getLatestRoomGameSession(7),
      'GET',
      '/admin/rooms/7/game-sessions/latest',
      '',
    ],
    [
      'listScripts',
      () => api.listScripts({ keyword: '', page: 1, pageSize: 20 }),
      'GET',
      '/admin/scripts?keyword=&page=1&pageSize=20',
      '',
    ],
    [
      'createScript',
      () => api.createScript({ name: 'n', intro: 'i', remark: null }),
      'POST',
      '/admin/scripts',
      '{"name":"n","intro":"i","remark":null}',
    ],
    ['updateScript', () => api.updateScript(3, { name: 'n' }), 'PUT', '/admin/scripts/3', '{"name":"n"}'],
    ['deleteScript', () => api.deleteScript(3), 'DELETE', '/admin/scripts/3', ''],
    [
      'listScriptPackageVersions',
      () => api.listScriptPackageVersions(3),
      'GET',
      '/admin/scripts/3/package-versions',
      '',
    ],
    ['listTablets', () => api.listTablets({ page: 2, pageSize: 20 }), 'GET', '/admin/tablets?page=2&pageSize=20', ''],
    [
      'createTablet',
      () => api.createTablet({ remark: '', roomId: null }),
      'POST',
      '/admin/tablets',
      '{"remark":"","roomId":null}',
    ],
    ['updateTablet', () => api.updateTablet(4, { isActive: false }), 'PUT', '/admin/tablets/4', '{"isActive":false}'],
    ['deleteTablet', () => api.deleteTablet(4), 'DELETE', '/admin/tablets/4', ''],
    ['listAppReleases', () => api.listAppReleases(), 'GET', '/admin/app-releases', ''],
    ['deleteAppRelease', () => api.deleteAppRelease(5), 'DELETE', '/admin/app-releases/5', ''],
    [
      'createAppReleaseDownloadUrl',
      () => api.createAppReleaseDownloadUrl(5),
      'POST',
      '/admin/app-releases/5/download-url',
      '',
    ],
    ['getGameSessionRuntime', () => api.getGameSessionRuntime(9), 'GET', '/admin/game-sessions/9/runtime', ''],
    ['listGameSessionDecisions', () => api.listGameSessionDecisions(9), 'GET', '/admin/game-sessions/9/decisions', ''],
    [
      'postVoiceMicrophone',
      () => api.postVoiceMicrophone(9, { owner: 'o' }),
      'POST',
      '/admin/game-sessions/9/voice/microphone',
      '{"owner":"o"}',
    ],
    [
      'postVoicePlayback',
      () => api.postVoicePlayback(9, { operation: 'claim' }),
      'POST',
      '/admin/game-sessions/9/voice/playback',
      '{"operation":"claim"}',
    ],
    ['getVoiceQueue', () => api.getVoiceQueue(9), 'GET', '/admin/game-sessions/9/voice/queue', ''],
  ];

  it.each(cases)('%s sends %s %s with the token', async (_, call, method, path, body) => {
    localStorage.setItem(TOKEN_KEY, 'tok');
    await call();
    expect(seen).toHaveLength(1);
    expect(seen[0]).toMatchObject({ method, path, body });
    expect(seen[0].headers.get('authorization')).toBe('Bearer tok');
  });
});

describe('control and voice input bodies', () => {
  it('gives every control call a fresh version-4 key after operation and revision', async () => {
    await api.controlGameSession(9, 'start', 3);
    await api.controlGameSession(9, 'start', 3);
    const bodies = seen.map((r) => JSON.parse(r.body) as Record<string, unknown>);
    expect(seen[0].path).toBe('/admin/game-sessions/9/control');
    expect(Object.keys(bodies[0])).toEqual(['operation', 'expectedRevision', 'idempotencyKey']);
    expect(bodies[0]).toMatchObject({ operation: 'start', expectedRevision: 3 });
    expect(bodies[0].idempotencyKey).toMatch(uuidV4);
    expect(bodies[1].idempotencyKey).toMatch(uuidV4);
    expect(bodies[1].idempotencyKey).not.toBe(bodies[0].idempotencyKey);
  });

  it('sends the command record, then the key and the text, replacing members of the same name', async () => {
    const command = { owner: 'o', text: 'old', leaseToken: 't', idempotencyKey: 'old-key', captureGeneration: 2 };
    await api.postVoiceInput(9, command, 'key-1', '你好');
    expect(seen[0].path).toBe('/admin/game-sessions/9/voice/input');
    expect(seen[0].body).toBe(
      '{"owner":"o","leaseToken":"t","captureGeneration":2,"idempotencyKey":"key-1","text":"你好"}',
    );
  });
});

describe('raw voice upload', () => {
  it.each([
    ['audio', 'application/json', { owner: 'o', leaseToken: 't', captureGeneration: 4 }, ['o', 't', '4']],
    ['transcribe', 'application/octet-stream', {}, ['', '', '0']],
  ])('kind %s goes out as %s with the lease headers', async (kind, contentType, lease, [owner, token, generation]) => {
    localStorage.setItem(TOKEN_KEY, 'tok');
    replyWith(() => HttpResponse.json({ code: 'SUCCESS', data: { text: '原文' } }));
    const answer = await api.uploadVoiceData(9, kind, new Uint8Array([1, 2, 3]), lease);
    expect(seen[0]).toMatchObject({ method: 'POST', path: `/admin/game-sessions/9/voice/${kind}` });
    const headers = seen[0].headers;
    expect(headers.get('authorization')).toBe('Bearer tok');
    expect(headers.get('content-type')).toBe(contentType);
    expect([headers.get('x-voice-owner'), headers.get('x-voice-token'), headers.get('x-capture-generation')]).toEqual([
      owner,
      token,
      generation,
    ]);
    // The answer is handed back unread.
    expect(answer.bodyUsed).toBe(false);
    await expect(answer.json()).resolves.toMatchObject({ data: { text: '原文' } });
  });

  it('fails with the lease message on a refusal, whatever the body says', async () => {
    replyWith(() => envelope(null, { status: 409, code: 'LEASE', msg: '租约冲突' }));
    await expect(api.uploadVoiceData(9, 'audio', '{}', {})).rejects.toThrow('语音服务不可用或租约已变化');
  });
});

describe('document media download', () => {
  it('returns the bytes with their media type and sends only the token', async () => {
    localStorage.setItem(TOKEN_KEY, 'tok');
    replyWith(() => new HttpResponse(new Uint8Array([137, 80, 78, 71]), { headers: { 'Content-Type': 'image/png' } }));
    const blob = await api.downloadDocumentMedia(9, 'doc 1/2', 'ab'.repeat(32));
    expect(seen[0].path).toBe(`/admin/game-sessions/9/documents/doc%201%2F2/media/${'ab'.repeat(32)}`);
    expect(seen[0].headers.get('authorization')).toBe('Bearer tok');
    expect(seen[0].headers.has('content-type')).toBe(false);
    expect(blob.type).toBe('image/png');
    expect([...new Uint8Array(await blob.arrayBuffer())]).toEqual([137, 80, 78, 71]);
  });

  it('fails with the status in full-width parentheses', async () => {
    replyWith(() => new HttpResponse('gone', { status: 404 }));
    await expect(api.downloadDocumentMedia(9, 'd', 'a')).rejects.toThrow('资料读取失败（404）');
  });
});

describe('sign-in calls', () => {
  it('logs in without Authorization even when a token is stored', async () => {
    localStorage.setItem(TOKEN_KEY, 'stale');
    replyWith(() => envelope({ token: 'new', user: { id: 1, nickname: '主持', phone: '138' } }));
    await expect(requestLogin('13800000000', ' pw ')).resolves.toMatchObject({ token: 'new' });
    expect(seen[0]).toMatchObject({ method: 'POST', path: '/auth/login' });
    expect(seen[0].body).toBe('{"phone":"13800000000","password":" pw "}');
    expect(seen[0].headers.has('authorization')).toBe(false);
  });

  it('asks for the current user with the stored token', async () => {
    localStorage.setItem(TOKEN_KEY, 'tok');
    replyWith(() => envelope({ id: 1, nickname: '主持', phone: '138' }));
    await expect(fetchCurrentUser()).resolves.toEqual({ id: 1, nickname: '主持', phone: '138' });
    expect(seen[0]).toMatchObject({ method: 'GET', path: '/auth/me' });
    expect(seen[0].headers.get('authorization')).toBe('Bearer tok');
  });

  it('fails at once with "未登录" when no token is stored', async () => {
    await expect(fetchCurrentUser()).rejects.toThrow('未登录');
    expect(seen).toHaveLength(0);
  });
});
