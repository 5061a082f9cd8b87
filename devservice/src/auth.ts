// The admin account and its sign-in tokens. Tokens are random and opaque and live in memory.

import { randomBytes, timingSafeEqual, createHash } from 'node:crypto';
import { badRequest, unauthorized } from './http/envelope.js';

export interface ConsoleUser {
  id: number;
  nickname: string;
  phone: string;
}

function digest(text: string): Buffer {
  return createHash('sha256').update(text).digest();
}

export class Accounts {
  private readonly user: ConsoleUser;
  private readonly passwordDigest: Buffer;
  private tokens = new Map<string, number>();

  constructor(phone: string, password: string) {
    this.user = { id: 1, nickname: '场馆管理员', phone };
    // Only a digest of the password is kept, compared in constant time.
    this.passwordDigest = digest(password);
  }

  login(body: unknown): { token: string; user: ConsoleUser } {
    const b = (body ?? {}) as Record<string, unknown>;
    const phone = typeof b.phone === 'string' ? b.phone.trim() : '';
    const password = typeof b.password === 'string' ? b.password : '';
    if (!phone || !password) throw badRequest('请输入手机号和密码');
    const phoneOk = timingSafeEqual(digest(phone), digest(this.user.phone));
    const passwordOk = timingSafeEqual(digest(password), this.passwordDigest);
    if (!phoneOk || !passwordOk) throw unauthorized('手机号或密码错误');
    const token = randomBytes(32).toString('base64url');
    this.tokens.set(token, this.user.id);
    return { token, user: { ...this.user } };
  }

  /** The user of a bearer `Authorization` header, or a 401 refusal. */
  authenticate(header: string | undefined): ConsoleUser {
    const match = /^Bearer (\S+)$/.exec(header ?? '');
    if (!match || !this.tokens.has(match[1])) throw unauthorized();
    return { ...this.user };
  }
}
