// Which page each wizard step shows, and when a step may move on.
import type { Platform } from '../../platform/platform';
import { isValidDisplayName } from '../../preferences/preferences';

/** 1 language and terms, 2 profile, 3 integration (or the browser's Windows-app page). */
export type SetupPage = 1 | 2 | 3;

export const SETUP_STEPS = 3;

export interface SetupProgress {
  readonly termsAccepted: boolean;
  readonly displayName: string;
}

/** The browser ends on the profile page so that Start is the step that needs a valid name. */
export function setupPageForStep(step: number, platform: Platform): SetupPage {
  if (step <= 1) return 1;
  if (platform === 'browser') return step === 2 ? 3 : 2;
  return step === 2 ? 2 : 3;
}

export function canAdvanceSetupStep(page: SetupPage, progress: SetupProgress): boolean {
  if (page === 1) return progress.termsAccepted;
  if (page === 2) return isValidDisplayName(progress.displayName);
  return true;
}

export function isSetupComplete(progress: SetupProgress): boolean {
  return progress.termsAccepted && isValidDisplayName(progress.displayName);
}

export function isLastSetupStep(step: number): boolean {
  return step === SETUP_STEPS;
}

export function nextSetupStep(step: number): number {
  return Math.min(SETUP_STEPS, step + 1);
}

export function previousSetupStep(step: number): number {
  return Math.max(1, step - 1);
}
