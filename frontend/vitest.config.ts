import react from '@vitejs/plugin-react';
import { defineConfig } from 'vitest/config';

export default defineConfig({
  plugins: [react()],
  test: {
    environment: 'happy-dom',
    include: ['src/**/*.test.{ts,tsx}'],
    setupFiles: ['src/test/setup.ts'],
    restoreMocks: true,
    // The suites run beside the host's sanitizer builds and the browser tests; a test that
    // waits on rendering or a lazily loaded page gets room on a loaded machine, and a test
    // that hangs still fails.
    testTimeout: 30_000,
  },
});
