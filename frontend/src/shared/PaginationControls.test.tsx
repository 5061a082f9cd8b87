import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { PaginationControls } from './PaginationControls';

interface Shown {
  page: number;
  pageCount: number;
  total: number;
  disabled?: boolean;
}

function renderPager({ disabled = false, ...shown }: Shown) {
  const onPageChange = vi.fn();
  render(<PaginationControls list={{ ...shown, setPage: onPageChange }} disabled={disabled} itemLabel="间房间" />);
  return {
    onPageChange,
    previous: screen.getByRole('button', { name: '上一页' }),
    next: screen.getByRole('button', { name: '下一页' }),
  };
}

describe('PaginationControls', () => {
  it.each([
    // page, pages, total, disabled, previous enabled, next enabled
    [1, 1, 0, false, false, false],
    [1, 3, 45, false, false, true],
    [2, 3, 45, false, true, true],
    [3, 3, 45, false, true, false],
    [2, 3, 45, true, false, false],
  ])('page %i of %i (total %i, disabled %s)', (page, pageCount, total, disabled, previousOn, nextOn) => {
    const { previous, next } = renderPager({ page, pageCount, total, disabled });
    expect(screen.getByText(`共 ${total} 间房间`)).toBeInTheDocument();
    expect(screen.getByText(`${page} / ${pageCount}`)).toBeInTheDocument();
    expect(previous.hasAttribute('disabled')).toBe(!previousOn);
    expect(next.hasAttribute('disabled')).toBe(!nextOn);
  });

  it('asks for the neighbouring pages', async () => {
    const user = userEvent.setup();
    const { onPageChange, previous, next } = renderPager({ page: 2, pageCount: 3, total: 45 });
    await user.click(previous);
    await user.click(next);
    expect(onPageChange.mock.calls).toEqual([[1], [3]]);
  });
});
