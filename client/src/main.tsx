// Start-up: the app's code, Leaflet, the packaged data index and the first map's artwork all load side by side; the
// page shows its loading shell (index.html) until the app takes over.
import './foundation/theme.css';
import { loadPackagedIndex } from './data/packagedIndexLoader';
import { loadLeaflet } from './map/leafletLoader';
import { prefetchFirstArtwork, storedMapId } from './map/firstArtwork';
import { defaultPreferences, preferencesStorageKey } from './preferences/preferences';
import { showStartFailure } from './startFailure';

function storedPreferencesText(): string | null {
  try {
    return window.localStorage.getItem(preferencesStorageKey);
  } catch {
    return null;
  }
}

// The map view reports its own loading failures; here a failure only must not go unhandled.
loadLeaflet().catch(() => undefined);
prefetchFirstArtwork(storedMapId(storedPreferencesText(), defaultPreferences.selectedMapId));
Promise.all([import('./app/AppRoot'), loadPackagedIndex()]).then(([{ startApp }]) => startApp(), showStartFailure);
