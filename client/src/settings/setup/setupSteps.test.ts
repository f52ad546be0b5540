import { describe, expect, it } from 'vitest';
import { canAdvanceSetupStep, isSetupComplete, nextSetupStep, previousSetupStep, setupPageForStep } from './setupSteps';

describe('setup steps', () => {
  it('maps steps to pages, with the browser ending on the profile', () => {
    expect([1, 2, 3].map((step) => setupPageForStep(step, 'desktop'))).toEqual([1, 2, 3]);
    expect([1, 2, 3].map((step) => setupPageForStep(step, 'browser'))).toEqual([1, 3, 2]);
  });

  it.each([
    [1, { termsAccepted: false, displayName: 'Alice' }, false],
    [1, { termsAccepted: true, displayName: '' }, true],
    [2, { termsAccepted: true, displayName: 'A' }, false],
    [2, { termsAccepted: true, displayName: '    ' }, false],
    [2, { termsAccepted: false, displayName: 'Al' }, true],
    [3, { termsAccepted: false, displayName: '' }, true],
  ] as const)('page %i with %o advances: %s', (page, progress, expected) => {
    expect(canAdvanceSetupStep(page, progress)).toBe(expected);
  });

  it('needs both terms and a valid name to complete', () => {
    expect(isSetupComplete({ termsAccepted: true, displayName: 'Alice' })).toBe(true);
    expect(isSetupComplete({ termsAccepted: false, displayName: 'Alice' })).toBe(false);
    expect(isSetupComplete({ termsAccepted: true, displayName: ' x ' })).toBe(false);
  });

  it('keeps steps within 1..3', () => {
    expect([nextSetupStep(3), previousSetupStep(1), nextSetupStep(1), previousSetupStep(3)]).toEqual([3, 1, 2, 2]);
  });
});
