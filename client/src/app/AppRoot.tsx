// Start-up: the platform is decided once, before anything renders, and never again.
import { StrictMode } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { App } from './App';
import { detectPlatform, platformProfileFor, type PlatformProfile } from '../platform/platform';

let startProfile: PlatformProfile | null = null;

/** The profile fixed at start; computed on first use when start-up has not run (tests). */
export function startupProfile(): PlatformProfile {
  if (startProfile === null) startProfile = platformProfileFor(detectPlatform() ? 'desktop' : 'browser');
  return startProfile;
}

export function AppRoot() {
  return <App capabilities={startupProfile()} />;
}

/** Mounts the application on the element with id "root"; fails when the page has none. */
export function startApp(doc: Document = document): Root {
  startupProfile();
  const element = doc.getElementById('root');
  if (element === null) throw new Error('Client root element is missing');
  const root = createRoot(element);
  root.render(
    <StrictMode>
      <AppRoot />
    </StrictMode>,
  );
  return root;
}
