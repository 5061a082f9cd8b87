import { render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { TOKEN_KEY } from '../lib/credentials';
import { ConfirmDialogHost } from '../shared/ConfirmDialogHost';
import { envelope, replyWith, withFakeService } from '../test/service';
import { DISCARD_CHANGES_QUESTION } from './ScriptFormDrawer';
import { ScriptsPage } from './ScriptsPage';

withFakeService();

const script = { scriptId: 3, name: '落雪山庄', intro: '雪夜', remark: null, updatedAt: '2026-03-05' };

async function showPage() {
  localStorage.setItem(TOKEN_KEY, 'tok');
  replyWith(() => envelope({ items: [script], page: 1, total: 1 }));
  render(
    <>
      <ScriptsPage />
      <ConfirmDialogHost />
    </>,
  );
  await screen.findByRole('row', { name: /落雪山庄/ });
  return userEvent.setup();
}

describe('scripts page drawer', () => {
  it.each([
    ['create', '新建剧本'],
    ['edit', '编辑剧本'],
  ])('asks before its backdrop drops changed input (%s)', async (use, title) => {
    const user = await showPage();
    const question = () => screen.queryByRole('alertdialog', { name: DISCARD_CHANGES_QUESTION });
    const open = () =>
      use === 'create'
        ? user.click(screen.getByRole('button', { name: '新建剧本' }))
        : user.click(within(screen.getByRole('row', { name: /落雪山庄/ })).getByRole('button', { name: '编辑' }));
    const backdrop = () => screen.getByRole('button', { name: `关闭${title}抽屉` });

    // Unchanged: the backdrop closes without a question.
    await open();
    await user.click(backdrop());
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.queryByRole('alertdialog')).toBeNull();

    await open();
    await user.type(within(screen.getByRole('dialog')).getByLabelText('剧本名称'), '新');
    await user.click(backdrop());
    await user.click(within(question()!).getByRole('button', { name: '取消' }));
    expect(question()).toBeNull();
    expect(within(screen.getByRole('dialog')).getByLabelText('剧本名称')).toHaveValue(
      use === 'create' ? '新' : '落雪山庄新',
    );

    await user.click(backdrop());
    await user.click(within(question()!).getByRole('button', { name: '确定' }));
    expect(screen.queryByRole('dialog')).toBeNull();

    // The close button and "取消" are explicit and do not ask.
    await open();
    await user.type(within(screen.getByRole('dialog')).getByLabelText('剧本名称'), '新');
    await user.click(within(screen.getByRole('dialog')).getByRole('button', { name: '取消' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });

  it('repeats the message line inside the open drawer', async () => {
    const user = await showPage();
    await user.click(screen.getByRole('button', { name: '新建剧本' }));
    await user.click(within(screen.getByRole('dialog')).getByRole('button', { name: '保存' }));
    expect(within(screen.getByRole('dialog')).getByRole('alert')).toHaveTextContent('剧本名称不能为空');
    // The covered line behind the drawer stays out of the accessibility tree: one alert.
    expect(screen.getAllByRole('alert')).toHaveLength(1);
  });
});
