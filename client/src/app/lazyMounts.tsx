// Dialogs load when they are first needed, so the first screen carries only the workspace's own code.
import { lazy, Suspense, useState, type ReactNode } from 'react';

export const LazySettingsMount = lazy(() =>
  import('../settings/dialog/SettingsMount').then((m) => ({ default: m.SettingsMount })),
);
export const LazySupportDialog = lazy(() =>
  import('../settings/dialog/SupportDialog').then((m) => ({ default: m.SupportDialog })),
);
export const LazySetupWizardMount = lazy(() =>
  import('../settings/setup/SetupWizardMount').then((m) => ({ default: m.SetupWizardMount })),
);
export const LazyRoomSettingsMount = lazy(() =>
  import('../room/session/RoomSettingsMount').then((m) => ({ default: m.RoomSettingsMount })),
);
export const LazyRoomSessionDialogs = lazy(() =>
  import('../room/session/RoomSessionDialogs').then((m) => ({ default: m.RoomSessionDialogs })),
);

/**
 * Renders its children from the first time `needed` is true on, and keeps them: a mount that was loaded stays
 * mounted, so what it does on closing still runs.
 */
export function OnceNeeded({ needed, children }: { readonly needed: boolean; readonly children: ReactNode }) {
  const [seen, setSeen] = useState(needed);
  if (needed && !seen) setSeen(true);
  return seen || needed ? <Suspense fallback={null}>{children}</Suspense> : null;
}
