// Start-up: the first map is drawn before the app's own code has loaded. Leaflet, the first map's artwork and the
// packaged data index load side by side; once the map has been painted (or cannot be), the app's
// code loads and its map view adopts the drawn map. The page shows its loading shell (index.html) meanwhile.
import './foundation/theme.css';
import { loadPackagedIndex } from './data/packagedIndexLoader';
import { packagedMapSource } from './data/packagedMapSource';
import { planFirstMap, prefetchFirstArtwork } from './map/firstArtwork';
import { discardFirstMap, startFirstMap } from './map/firstMap';
import { loadFirstMapSvg } from './map/firstMapArtwork';
import { loadLeaflet } from './map/leafletLoader';
import { detectPlatform } from './platform/platform';
import { matchesMobileLayout } from './platform/mobileLayoutQuery';
import { preferencesStorageKey } from './preferences/preferences';
import { showStartFailure } from './startFailure';

// The app starts at the latest this long after the page, whether or not the first map's artwork has arrived.
const FIRST_MAP_WAIT_MS = 3000;

function storedPreferencesText(): string | null {
  try {
    return window.localStorage.getItem(preferencesStorageKey);
  } catch {
    return null;
  }
}

// The map view reports its own loading failures; here a failure only must not go unhandled.
loadLeaflet().catch(() => undefined);
const plan = planFirstMap(storedPreferencesText(), packagedMapSource.maps);
// The mobile layout stacks the stage between the header and the dock; its map is made by the view alone.
const drawn =
  plan && !(matchesMobileLayout() && !detectPlatform())
    ? startFirstMap(plan, document.body, {
        leaflet: loadLeaflet,
        artwork: loadFirstMapSvg,
      })
    : (prefetchFirstArtwork(plan), Promise.resolve());
const waited = new Promise<void>((done) => setTimeout(done, FIRST_MAP_WAIT_MS));
const mapped = Promise.race([drawn, waited]);
// The index is fetched and checked once the map is drawn.
const packagedIndex = loadPackagedIndex(mapped);
packagedIndex.catch(() => undefined);

mapped
  .then(() => Promise.all([import('./app/AppRoot'), packagedIndex]))
  .then(
    ([{ startApp }]) => startApp(),
    (error: unknown) => {
      discardFirstMap();
      showStartFailure(error);
    },
  );
