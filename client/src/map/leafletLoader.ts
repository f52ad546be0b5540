// Leaflet is loaded on first use as a chunk of its own, with its style sheet.
import type * as Leaflet from 'leaflet';

export type LeafletModule = typeof Leaflet;

let pending: Promise<LeafletModule> | null = null;

export function loadLeaflet(): Promise<LeafletModule> {
  if (!pending) {
    pending = Promise.all([import('leaflet'), import('leaflet/dist/leaflet.css')])
      .then(([mod]) => {
        // The package is UMD: depending on the bundler the namespace sits on default.
        const candidate = (mod as unknown as { default?: LeafletModule }).default;
        return candidate && typeof candidate.map === 'function' ? candidate : (mod as unknown as LeafletModule);
      })
      .catch((error: unknown) => {
        pending = null;
        throw error;
      });
  }
  return pending;
}
