import { resolve } from 'node:path';
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';

// Builds the MapView test page; browser tests build it into the native build folder.
export default defineConfig({
  plugins: [react()],
  root: resolve(import.meta.dirname, 'pages'),
  base: './',
  build: {
    emptyOutDir: true,
    assetsInlineLimit: 0,
    sourcemap: false,
    rollupOptions: { input: resolve(import.meta.dirname, 'pages/map-test.html') },
  },
  preview: { host: '127.0.0.1' },
  logLevel: 'warn',
});
