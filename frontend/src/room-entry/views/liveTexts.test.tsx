import { screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { renderRoom, sessionBackend } from '../testing/fakeRoomServices';
import { runtime } from '../testing/snapshots';

describe('texts of the live layout', () => {
  it('names the situation summary by what a click on it does', async () => {
    await renderRoom(sessionBackend(runtime('running', 5)));
    const summary = await screen.findByText('局势分析 展开');
    await userEvent.click(summary);
    expect(summary).toHaveTextContent('局势分析 收起');
    expect(summary.closest('details')).toHaveProperty('open', true);
    await userEvent.click(summary);
    expect(summary).toHaveTextContent('局势分析 展开');
  });

  it.each([
    ['completed', '本局已完成'],
    ['stopped', '本局已结束'],
  ] as const)('tells a %s game by its own label and offers no live capture any more', async (status, label) => {
    await renderRoom(sessionBackend(runtime(status, 9)));
    expect(await screen.findByText(label, { selector: 'p' })).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: /收音/ })).toBeNull();
  });
});
