// The response envelope that every envelope endpoint answers with, failures included.

export interface Envelope<T> {
  code: string;
  msg: string;
  data: T;
}

export const successCode = 'SUCCESS';

export function success<T>(data: T): Envelope<T> {
  return { code: successCode, msg: '成功', data };
}

/** A refusal of the service: the HTTP status, a machine code and the Chinese message. */
export class ApiFailure extends Error {
  constructor(
    readonly status: number,
    readonly code: string,
    message: string,
  ) {
    super(message);
  }
}

export const badRequest = (msg: string) => new ApiFailure(400, 'BAD_REQUEST', msg);
export const unauthorized = (msg = '未登录或登录已失效') =>
  new ApiFailure(401, 'UNAUTHORIZED', msg);
export const forbidden = (msg: string) => new ApiFailure(403, 'FORBIDDEN', msg);
export const notFound = (msg: string) => new ApiFailure(404, 'NOT_FOUND', msg);
export const conflict = (msg: string) => new ApiFailure(409, 'CONFLICT', msg);

export function failure(status: number, code: string, msg: string): Envelope<null> {
  return { code, msg, data: null };
}
