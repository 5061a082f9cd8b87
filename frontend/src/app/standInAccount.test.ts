import { describe, expect, it } from 'vitest';
import { accountHintFor } from './standInAccount';

const account = { phone: '13800000000', password: 'lumaro-dev' };

describe('accountHintFor', () => {
  it.each([
    ['http://127.0.0.1:8790', account, account],
    ['http://localhost:8790', account, account],
    ['https://service.example.test', account, null],
    ['http://127.0.0.2:8790', account, null],
    ['http://127.0.0.1.example.test', account, null],
    ['not a url', account, null],
    ['http://127.0.0.1:8790', null, null],
  ])('%s with a built-in account %o', (baseUrl, builtIn, expected) => {
    expect(accountHintFor(baseUrl, builtIn)).toEqual(expected);
  });
});
