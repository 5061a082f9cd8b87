import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { describe, expect, it } from 'vitest';
import { DrawerFrame } from './DrawerFrame';

function Room() {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        事件日志
      </button>
      <button type="button">暂停游戏</button>
      {open && (
        <DrawerFrame title="事件日志" onClose={() => setOpen(false)}>
          <input aria-label="筛选" />
        </DrawerFrame>
      )}
    </>
  );
}

describe('DrawerFrame by keyboard', () => {
  it('takes the focus, keeps Tab inside, closes on Escape and gives the focus back', async () => {
    const user = userEvent.setup();
    render(<Room />);
    const opener = screen.getByRole('button', { name: '事件日志' });
    opener.focus();
    await user.keyboard('{Enter}');
    const drawer = screen.getByRole('dialog', { name: '事件日志' });
    const close = screen.getByRole('button', { name: '关闭' });
    expect(close).toHaveFocus();

    await user.tab();
    expect(screen.getByRole('textbox', { name: '筛选' })).toHaveFocus();
    await user.tab();
    expect(close).toHaveFocus();
    await user.tab({ shift: true });
    expect(screen.getByRole('textbox', { name: '筛选' })).toHaveFocus();

    // A click on the drawer's text leaves the focus with the drawer, where Escape still closes it.
    await user.click(drawer);
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(opener).toHaveFocus();
  });
});
