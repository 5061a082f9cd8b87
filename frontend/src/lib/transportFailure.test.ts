import { describe, expect, it } from 'vitest';
import { ApiError } from './apiClient';
import {
  NETWORK_FAILURE_MESSAGE,
  REQUEST_ABORTED_MESSAGE,
  REQUEST_TIMEOUT_MESSAGE,
  transportFailureMessage,
} from './transportFailure';

describe('failures of the transport', () => {
  it.each<[string, unknown, string | undefined]>([
    ['WebKit without a connection', new TypeError('Load failed'), NETWORK_FAILURE_MESSAGE],
    ['Chromium without a connection', new TypeError('Failed to fetch'), NETWORK_FAILURE_MESSAGE],
    [
      'Gecko without a connection',
      new TypeError('NetworkError when attempting to fetch resource.'),
      NETWORK_FAILURE_MESSAGE,
    ],
    ['a connection dropped under WebKit', new TypeError('The network connection was lost.'), NETWORK_FAILURE_MESSAGE],
    ['a cancelled request', new DOMException('The operation was aborted.', 'AbortError'), REQUEST_ABORTED_MESSAGE],
    ['a request past its time limit', new DOMException('signal timed out', 'TimeoutError'), REQUEST_TIMEOUT_MESSAGE],
    // Everything else keeps its own text: the service's refusals above all.
    ['a refusal whose message names a load', new ApiError(503, 'DOWN', 'Load failed'), undefined],
    ['a fault of the page', new TypeError("undefined is not an object (evaluating 'a.b')"), undefined],
    ['an unreadable answer', new SyntaxError('JSON Parse error: Unexpected identifier "html"'), undefined],
    ['a text thrown', 'Load failed', undefined],
    // A page chunk that did not load comes from the desktop program, not from the service.
    [
      'a page chunk that did not load',
      new TypeError('Failed to fetch dynamically imported module: /assets/x.js'),
      undefined,
    ],
  ])('%s', (_case, failure, text) => {
    expect(transportFailureMessage(failure)).toBe(text);
  });
});
