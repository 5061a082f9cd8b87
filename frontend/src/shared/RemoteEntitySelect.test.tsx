import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { PagedResult } from './pagedList';
import type { Room } from '../records';
import { RemoteEntitySelect, type CandidateRequest } from './RemoteEntitySelect';
import { roomChoice } from './RoomSelect';

const rooms = (from: number, to: number): Room[] =>
  Array.from({ length: to - from + 1 }, (_, i) => ({ id: from + i, name: `房间${from + i}` }));

function Picker({
  loadItems,
  initialValue = '',
  selectedLabel,
  onPicked,
}: {
  loadItems: (request: CandidateRequest) => Promise<PagedResult<Room>>;
  initialValue?: string;
  selectedLabel?: string;
  onPicked?: (id: string, record?: Room) => void;
}) {
  const [value, setValue] = useState(initialValue);
  return (
    <>
      <RemoteEntitySelect<Room>
        {...roomChoice}
        value={value}
        onChange={(id, record) => {
          setValue(id);
          onPicked?.(id, record);
        }}
        loadItems={loadItems}
        selectedLabel={selectedLabel}
      />
      <p>outside</p>
    </>
  );
}

const field = () => screen.getByRole('textbox');
const settle = () => act(async () => vi.advanceTimersByTimeAsync(250));
// Timer-free stand-ins of a person's input; user-event waits on timers that fake timers hold.
const focusField = () => act(() => field().focus());
const typeText = (text: string) => act(() => void fireEvent.change(field(), { target: { value: text } }));
const click = (element: HTMLElement) => act(() => void fireEvent.click(element));

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('RemoteEntitySelect searching', () => {
  it('sends one request with the whole keyword after a pause in typing', async () => {
    const loadItems = vi.fn(async () => ({ items: rooms(1, 2), page: 1, total: 2 }));
    render(<Picker loadItems={loadItems} />);
    focusField();
    for (const typed of [' ', ' 大', ' 大厅']) {
      typeText(typed);
      await act(async () => vi.advanceTimersByTimeAsync(100));
    }
    expect(loadItems).not.toHaveBeenCalled();
    await settle();
    expect(loadItems.mock.calls).toEqual([[{ keyword: ' 大厅', page: 1, pageSize: 100 }]]);
  });

  it('sends nothing when opened and closed within the pause', async () => {
    const loadItems = vi.fn(async () => ({ items: [], page: 1, total: 0 }));
    render(<Picker loadItems={loadItems} />);
    const toggle = screen.getByRole('button', { name: '展开房间列表' });
    click(toggle);
    expect(screen.getByRole('listbox')).toBeInTheDocument();
    await act(async () => vi.advanceTimersByTimeAsync(200));
    click(toggle);
    await act(async () => vi.advanceTimersByTimeAsync(1000));
    expect(loadItems).not.toHaveBeenCalled();
  });

  it('shows the empty row and the no-match text until the first search starts, then the loading row', async () => {
    render(<Picker loadItems={() => new Promise(() => {})} />);
    focusField();
    expect(screen.getByRole('button', { name: '不绑定房间' })).toBeInTheDocument();
    expect(screen.getByText('没有匹配房间')).toBeInTheDocument();
    await settle();
    expect(screen.queryByText('没有匹配房间')).toBeNull();
    expect(screen.getByText('加载中')).toBeInTheDocument();
  });

  it('shows a failure inside the list and keeps the candidates', async () => {
    const loadItems = vi
      .fn()
      .mockResolvedValueOnce({ items: rooms(1, 1), page: 1, total: 1 })
      .mockRejectedValueOnce('no message');
    render(<Picker loadItems={loadItems} />);
    focusField();
    await settle();
    typeText('x');
    await settle();
    expect(screen.getByText('加载房间失败')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: /房间1/ })).toBeInTheDocument();
  });
});

describe('RemoteEntitySelect paging', () => {
  function scrollToEnd(list: HTMLElement) {
    Object.defineProperty(list, 'scrollHeight', { configurable: true, value: 1000 });
    Object.defineProperty(list, 'clientHeight', { configurable: true, value: 224 });
    list.scrollTop = 760;
    fireEvent.scroll(list);
  }

  it('appends the next page once, adds only new ids, and stops at the last page', async () => {
    let answerSecond: (r: PagedResult<Room>) => void = () => {};
    const loadItems = vi.fn(async ({ page }: CandidateRequest) =>
      page === 1
        ? { items: rooms(1, 100), page: 1, total: 150 }
        : new Promise<PagedResult<Room>>((resolve) => (answerSecond = resolve)),
    );
    render(<Picker loadItems={loadItems} />);
    focusField();
    await settle();
    const list = screen.getByRole('listbox');
    scrollToEnd(list);
    scrollToEnd(list);
    expect(loadItems).toHaveBeenCalledTimes(2);
    expect(loadItems).toHaveBeenLastCalledWith({ keyword: '', page: 2, pageSize: 100 });
    // Page 2 repeats room 100, which shifted across the page boundary.
    await act(async () => answerSecond({ items: rooms(100, 150), page: 2, total: 150 }));
    expect(screen.getAllByRole('button', { name: /^房间100/ })).toHaveLength(1);
    expect(screen.getAllByRole('button', { name: /^房间\d+/ })).toHaveLength(150);
    scrollToEnd(list);
    expect(loadItems).toHaveBeenCalledTimes(2);
  });
});

describe('RemoteEntitySelect selection', () => {
  it('shows the selected label for a value whose record is not loaded, and clears it', async () => {
    const onPicked = vi.fn();
    render(<Picker loadItems={vi.fn()} initialValue="12" selectedLabel="大厅" onPicked={onPicked} />);
    expect(field()).toHaveValue('大厅');
    click(screen.getByRole('button', { name: '清除绑定房间' }));
    expect(onPicked).toHaveBeenCalledWith('', undefined);
    expect(field()).toHaveValue('');
    expect(field()).toHaveAttribute('placeholder', '搜索并选择房间');
    expect(screen.queryByRole('button', { name: '清除绑定房间' })).toBeNull();
  });

  it('offers the clear button and the placeholder when the value has no label at all', () => {
    render(<Picker loadItems={vi.fn()} initialValue="12" />);
    expect(field()).toHaveValue('');
    expect(field()).toHaveAttribute('placeholder', '搜索并选择房间');
    expect(screen.getByRole('button', { name: '清除绑定房间' })).toBeInTheDocument();
  });

  it('picks a candidate, hands over its record, closes and empties the keyword', async () => {
    const onPicked = vi.fn();
    render(<Picker loadItems={async () => ({ items: rooms(11, 12), page: 1, total: 2 })} onPicked={onPicked} />);
    typeText('房');
    await settle();
    click(screen.getByRole('button', { name: /房间12/ }));
    expect(onPicked).toHaveBeenCalledWith('12', { id: 12, name: '房间12' });
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(field()).toHaveValue('房间12');
  });

  it('draws the list in a fixed layer on the document body below the field and closes on an outside press', async () => {
    const { container } = render(<Picker loadItems={async () => ({ items: [], page: 1, total: 0 })} />);
    const box = container.firstElementChild as HTMLElement;
    box.getBoundingClientRect = () => ({ left: 30, top: 100, bottom: 136, width: 240 }) as DOMRect;
    focusField();
    const layer = screen.getByRole('listbox').parentElement!;
    expect(layer.parentElement).toBe(document.body);
    expect(container.contains(layer)).toBe(false);
    expect(layer.style).toMatchObject({ left: '30px', top: '140px', width: '240px' });
    act(() => void fireEvent.pointerDown(screen.getByText('outside')));
    expect(screen.queryByRole('listbox')).toBeNull();
  });
});
