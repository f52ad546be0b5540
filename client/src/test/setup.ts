// Shared test set-up: every test starts with empty storage and an unmounted screen.
import { cleanup } from '@testing-library/react';
import { afterEach } from 'vitest';
import { packagedAerialCredits, packagedArtworkCredits, packagedIndex } from './packagedIndex';
import { installPackagedIndex } from '../data/packagedIndexLoader';

// The app loads the packaged index before it starts; tests start with it in place the same way.
installPackagedIndex({
  index: packagedIndex,
  artworkCredits: packagedArtworkCredits,
  aerialCredits: packagedAerialCredits,
});

afterEach(() => {
  cleanup();
  try {
    window.localStorage.clear();
  } catch {
    // some tests replace storage with a throwing stand-in
  }
});
