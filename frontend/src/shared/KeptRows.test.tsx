import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { KeptRows } from './KeptRows';
import type { PagedResult } from './pagedList';
import { PaginationControls } from './PaginationControls';
import { usePagedList, type PageRequest } from './usePagedList';

// A list page that keeps its rows on show while the next page loads, as the rooms page does.
function KeptList({ loadPage }: { loadPage: (request: PageRequest) => Promise<PagedResult<string>> }) {
  const list = usePagedList({ loadPage, loadErrorMessage: '读取失败' });
  return (
    <>
      <KeptRows loading={list.loading}>
        {list.items.map((row) => (
          <article key={row}>{row}</article>
        ))}
      </KeptRows>
      <PaginationControls list={list} disabled={list.loading} itemLabel="间房间" />
    </>
  );
}

describe('KeptRows', () => {
  it('marks the old rows as loading while the pager already shows the next page', async () => {
    const answers = new Map<number, () => void>();
    const loadPage = ({ page }: PageRequest) =>
      new Promise<PagedResult<string>>((resolve) =>
        answers.set(page, () => resolve({ items: [`第 ${page} 页的房间`], page, total: 45 })),
      );
    const { container } = render(<KeptList loadPage={loadPage} />);
    const rows = () => container.querySelector('[aria-busy]')!;
    expect(rows().getAttribute('aria-busy')).toBe('true');
    await act(async () => answers.get(1)!());
    expect(rows().getAttribute('aria-busy')).toBe('false');
    expect(rows().className).not.toContain('opacity-50');

    await userEvent.click(screen.getByRole('button', { name: '下一页' }));
    expect(screen.getByText('2 / 3')).toBeInTheDocument();
    expect(rows().textContent).toBe('第 1 页的房间');
    expect(rows().getAttribute('aria-busy')).toBe('true');
    expect(rows().className).toContain('opacity-50');

    await act(async () => answers.get(2)!());
    expect(rows().textContent).toBe('第 2 页的房间');
    expect(rows().getAttribute('aria-busy')).toBe('false');
  });
});
