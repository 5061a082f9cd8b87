import { render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { ErrorLines } from './ErrorLines';

const outage = 'Error: 无法连接服务，请检查网络后重试';

describe('error lines', () => {
  it.each<[string, string, { runtime?: string; audit?: string }, string[]]>([
    ['both feeds failing alike show one line', '', { runtime: outage, audit: outage }, [outage]],
    ['a feed failing as the last action did adds nothing', outage, { runtime: outage, audit: outage }, [outage]],
    [
      'different failures each have their line, page error first',
      'Error: 场次版本已变化',
      { runtime: outage, audit: 'Error: 审计服务不可用' },
      ['Error: 场次版本已变化', outage, 'Error: 审计服务不可用'],
    ],
    ['the audit feed alone', '', { audit: 'Error: 审计服务不可用' }, ['Error: 审计服务不可用']],
    ['nothing failing', '', {}, []],
  ])('%s', (_case, pageError, feedErrors, lines) => {
    render(<ErrorLines pageError={pageError} feedErrors={feedErrors} />);
    expect(screen.queryAllByRole('alert').map((line) => line.textContent)).toEqual(lines);
  });
});
