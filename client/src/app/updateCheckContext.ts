// The in-app update check as the root holds it, read by the shell's header and dialogs.
import { createContext, useContext } from 'react';
import type { AppUpdateCheck } from '../update/appUpdateCheck';

export const UpdateCheckContext = createContext<AppUpdateCheck | null>(null);

export function useUpdateCheckInForce(): AppUpdateCheck {
  const check = useContext(UpdateCheckContext);
  if (check === null) throw new Error('useUpdateCheckInForce needs the root’s UpdateCheckContext');
  return check;
}
