import { expect, test } from './support/fixtures';

test('signs in and shows the rooms', async ({ consolePage }) => {
  await expect(consolePage.getByText('共 45 间房间')).toBeVisible();
});
