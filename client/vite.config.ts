import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';

export default defineConfig({
  plugins: [react()],
  // Relative base: the same build is served from a web origin and from the desktop shell's asset scheme.
  base: './',
  build: {
    outDir: 'dist',
    // Artwork bytes are digest-checked at run time, so no asset may be inlined as a data URL.
    assetsInlineLimit: 0,
    sourcemap: false,
    // The packaged data index (about 1 MB) is part of the main chunk on purpose: it works offline.
    chunkSizeWarningLimit: 2500,
    // Timing notes about slow plugins appear only on a loaded machine; they are not faults.
    rolldownOptions: { checks: { bundlerTimings: false } },
  },
  server: { host: '127.0.0.1' },
  preview: { host: '127.0.0.1' },
});
