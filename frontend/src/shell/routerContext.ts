import type { ConsoleUser } from '../lib/credentials';

export interface RouterContext {
  user: ConsoleUser;
  onLogout: () => void;
}

export const placeholderContext: RouterContext = {
  user: { id: 0, nickname: '', phone: '' },
  onLogout: () => {},
};
