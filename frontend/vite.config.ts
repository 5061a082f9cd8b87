import tailwindcss from '@tailwindcss/vite';
import { tanstackRouter } from '@tanstack/router-plugin/vite';
import react from '@vitejs/plugin-react';
import { readFileSync } from 'node:fs';
import { defineConfig } from 'vite';

const { version } = JSON.parse(readFileSync(new URL('./package.json', import.meta.url), 'utf8')) as { version: string };

export default defineConfig({
  // The page's version, which the diagnostics archive names beside the program's.
  define: { 'import.meta.env.VITE_PAGE_VERSION': JSON.stringify(version) },
  // The session feeds' worker is a module, like the page's own scripts.
  worker: { format: 'es' },
  plugins: [tanstackRouter({ target: 'react', autoCodeSplitting: true }), react(), tailwindcss()],
  build: {
    outDir: 'dist',
    // The host serves the bundle from its own origin; no source maps are embedded.
    sourcemap: false,
    rolldownOptions: {
      output: {
        // React's core and its DOM entry are shared by the main script and the page chunks;
        // they load as two small library chunks that index.html preloads.
        codeSplitting: {
          groups: [
            { name: 'jsx-runtime', test: /node_modules[\\/]react[\\/]/ },
            { name: 'react-dom', test: /node_modules[\\/]react-dom[\\/](index|cjs[\\/]react-dom\.)/ },
          ],
        },
      },
    },
  },
});
