// Sign-in on /admin/: every path below it needs the bearer token, unknown ones included.

import fp from 'fastify-plugin';
import type { Accounts } from '../auth.js';

export interface AdminAuthOptions {
  accounts: Accounts;
}

export const adminAuth = fp<AdminAuthOptions>(
  async (app, { accounts }) => {
    app.addHook('onRequest', async (request) => {
      const path = request.url.split('?')[0];
      if (request.method !== 'OPTIONS' && (path === '/admin' || path.startsWith('/admin/'))) {
        accounts.authenticate(request.headers.authorization);
      }
    });
  },
  { name: 'admin-auth' },
);
