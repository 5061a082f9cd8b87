import type { FastifyInstance } from 'fastify';
import type { ServiceState } from '../state.js';
import { success } from '../http/envelope.js';

export function authRoutes(app: FastifyInstance, state: ServiceState) {
  app.post('/auth/login', async (request) => success(state.accounts.login(request.body)));
  app.get('/auth/me', async (request) =>
    success(state.accounts.authenticate(request.headers.authorization)),
  );
}
