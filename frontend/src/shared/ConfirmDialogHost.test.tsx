import { act, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { confirmAction } from './confirmAction';
import { ConfirmDialogHost } from './ConfirmDialogHost';

function renderPage() {
  render(
    <>
      <button type="button">删除</button>
      <input aria-label="备注" />
      <ConfirmDialogHost />
    </>,
  );
  return userEvent.setup();
}

/** Puts a question from the focused "删除" button, the way a row's action does. */
async function ask(user: ReturnType<typeof userEvent.setup>, message = '确认删除该平板吗？') {
  await user.click(screen.getByRole('button', { name: '删除' }));
  let answer!: Promise<boolean>;
  act(() => {
    answer = confirmAction({ message });
  });
  return answer;
}

describe('the confirmation dialog', () => {
  it.each([
    ['确定', true],
    ['取消', false],
  ] as const)('answers %s with %s, then closes and gives focus back', async (label, expected) => {
    const user = renderPage();
    const answer = ask(user);
    const dialog = await screen.findByRole('alertdialog', { name: '确认删除该平板吗？' });
    expect(dialog).toHaveAttribute('aria-modal', 'true');
    await user.click(within(dialog).getByRole('button', { name: label }));
    await expect(answer).resolves.toBe(expected);
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(screen.getByRole('button', { name: '删除' })).toHaveFocus();
  });

  it('starts on the declining button, keeps Tab inside, and declines on Escape', async () => {
    const user = renderPage();
    const answer = ask(user);
    const dialog = await screen.findByRole('alertdialog');
    const cancel = within(dialog).getByRole('button', { name: '取消' });
    const ok = within(dialog).getByRole('button', { name: '确定' });
    expect(cancel).toHaveFocus();
    await user.tab();
    expect(ok).toHaveFocus();
    await user.tab();
    expect(cancel).toHaveFocus();
    await user.tab({ shift: true });
    expect(ok).toHaveFocus();
    // The page behind is out of reach while the question is open.
    expect(screen.getByLabelText('备注').closest('[inert]')).not.toBeNull();

    await user.keyboard('{Escape}');
    await expect(answer).resolves.toBe(false);
    expect(screen.getByLabelText('备注').closest('[inert]')).toBeNull();
  });

  it('shows questions one at a time, in the order asked, with their own button texts', async () => {
    const user = renderPage();
    let first!: Promise<boolean>;
    let second!: Promise<boolean>;
    act(() => {
      first = confirmAction({ message: '第一问' });
      second = confirmAction({ message: '第二问', confirmLabel: '离开', cancelLabel: '留下' });
    });
    await user.click(within(screen.getByRole('alertdialog', { name: '第一问' })).getByRole('button', { name: '确定' }));
    await expect(first).resolves.toBe(true);
    const next = screen.getByRole('alertdialog', { name: '第二问' });
    await user.click(within(next).getByRole('button', { name: '留下' }));
    await expect(second).resolves.toBe(false);
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });

  it('fails loudly when no dialog is mounted, and declines what is open when it goes', async () => {
    await expect(confirmAction({ message: '无处可问' })).rejects.toThrow('confirmation dialog is not mounted');
    const { unmount } = render(<ConfirmDialogHost />);
    let answer!: Promise<boolean>;
    act(() => {
      answer = confirmAction({ message: '还在问' });
    });
    unmount();
    await expect(answer).resolves.toBe(false);
  });
});
