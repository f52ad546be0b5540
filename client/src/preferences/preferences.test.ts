import { describe, expect, it } from 'vitest';
import { defaultMarkerAppearance } from './markerAppearance';
import { MemoryStorage, ThrowingStorage } from '../test/memoryStorage';
import {
  currentTermsVersion,
  defaultPreferences,
  isValidDisplayName,
  legacyDefaultQuickMessages,
  loadPreferences,
  normalizePreferences,
  preferencesStorageKey,
  savePreferences,
} from './preferences';

const stored = (record: unknown) => new MemoryStorage({ [preferencesStorageKey]: JSON.stringify(record) });
const written = (storage: MemoryStorage) => JSON.parse(storage.items.get(preferencesStorageKey) ?? 'null');
const base = { clientId: 'client-1', modePreferenceVersion: 1 };

describe('field rules', () => {
  it.each([
    ['uiTextSizePercent', 124, 120],
    ['uiTextSizePercent', 125, 130],
    ['uiTextSizePercent', 7, 50],
    ['uiTextSizePercent', 900, 200],
    ['uiTextSizePercent', '120', 100],
    ['uiTextSizePercent', Number.NaN, 100],
    ['defaultMapAerialPercent', 25, 30],
    ['defaultMapAerialPercent', -25, 0],
    ['defaultMapAerialPercent', 44.9, 40],
    ['defaultMapAerialPercent', Number.POSITIVE_INFINITY, 0],
    ['seVolume', 3, 1],
    ['seVolume', -1, 0],
    ['seVolume', 0.25, 0.25],
    ['seVolume', Number.NaN, 0.4],
    ['seVolume', Number.NEGATIVE_INFINITY, 0.4],
    ['seVolume', '0.5', 0.4],
    ['pinLabelFont', 30, 24],
    ['pinLabelFont', 8.5, 8.5],
    ['taskLabelFont', Number.NaN, 8],
    ['extractLabelMaxLength', 100, 80],
    ['selfPositionLabelMaxLength', 1, 8],
    ['color', '#ABCDEF', '#ABCDEF'],
    ['color', '#abc', '#9eae88'],
    ['color', 'red', '#9eae88'],
    ['language', 'en', 'en'],
    ['language', 'fr', 'ja'],
    ['defaultMode', 'pve', 'pve'],
    ['defaultMode', 'arena', 'pvp-season'],
    ['displayName', 'x'.repeat(30), 'x'.repeat(20)],
    ['displayName', ' a ', ' a '],
    ['displayName', 42, 'Operator'],
    ['selectedMapId', 'nowhere', 'nowhere'],
    ['selectedMapId', null, 'woods'],
    ['seEnabled', 'no', true],
    ['seEnabled', false, false],
    ['muteQuickMessageSounds', 'yes', false],
    ['muteQuickMessageSounds', true, true],
    ['shareSelfPosition', 0, true],
    ['logsFolder', 5, ''],
  ])('%s stored as %j reads as %j', (field, value, expected) => {
    expect(normalizePreferences({ ...base, [field]: value })[field as keyof typeof defaultPreferences]).toEqual(
      expected,
    );
  });

  it('cuts a long client id and replaces a missing or empty one', () => {
    expect(normalizePreferences({ clientId: 'c'.repeat(200) }).clientId).toBe('c'.repeat(128));
    for (const clientId of [undefined, '', 7]) {
      expect(normalizePreferences({ clientId }).clientId).toMatch(/^client-./);
    }
  });

  it('accepts terms only for the current version and keeps an older version text', () => {
    const old = normalizePreferences({
      ...base,
      termsAccepted: true,
      termsVersion: '2020-01-01.1',
      setupCompleted: true,
    });
    expect(old).toMatchObject({ termsAccepted: false, setupCompleted: false, termsVersion: '2020-01-01.1' });
    const current = normalizePreferences({
      ...base,
      termsAccepted: true,
      termsVersion: currentTermsVersion,
      setupCompleted: true,
    });
    expect(current).toMatchObject({ termsAccepted: true, setupCompleted: true });
    const notAccepted = normalizePreferences({
      ...base,
      termsAccepted: false,
      termsVersion: currentTermsVersion,
      setupCompleted: true,
    });
    expect(notAccepted.setupCompleted).toBe(false);
  });

  it('repairs the quick messages and their sounds', () => {
    const defaultQuickMessages = ['了解', '待て', '注意', '集合', '', '', '', '', '', ''];
    expect(defaultPreferences.quickMessages).toEqual(defaultQuickMessages);
    expect(normalizePreferences({ ...base, quickMessages: [...legacyDefaultQuickMessages] }).quickMessages).toEqual(
      defaultQuickMessages,
    );
    const twelve = Array.from({ length: 12 }, (_, i) => `m${i}`);
    expect(normalizePreferences({ ...base, quickMessages: twelve }).quickMessages).toEqual(twelve.slice(0, 10));
    expect(normalizePreferences({ ...base, quickMessages: ['a', 1, null, 'b'] }).quickMessages).toEqual(['a', 'b']);
    expect(normalizePreferences({ ...base, quickMessages: 'a' }).quickMessages).toEqual(defaultQuickMessages);
    expect(normalizePreferences({ ...base, quickMessageSounds: ['warning'] }).quickMessageSounds).toEqual([
      'warning',
      'none',
      'none',
      'none',
      'none',
      'none',
      'none',
      'none',
      'none',
      'none',
    ]);
  });

  it('repairs the per-type sound switches one by one', () => {
    expect(normalizePreferences({ ...base, seByType: { enemy: false, pin: 'off' } }).seByType).toEqual({
      pin: true,
      move: true,
      caution: true,
      enemy: false,
      search: true,
    });
    expect(normalizePreferences({ ...base, seByType: [false] }).seByType.pin).toBe(true);
  });

  it('rebuilds the memo from an older record that only kept its text', () => {
    const prefs = normalizePreferences({ ...base, displayName: 'Scout', memo: 'meet at dorms' });
    expect(prefs.memoMessages).toEqual([
      {
        messageId: 'legacy-local-memo',
        text: 'meet at dorms',
        authorName: 'Scout',
        createdAt: '1970-01-01T00:00:00.000Z',
      },
    ]);
    expect(normalizePreferences({ ...base, memo: '   ' }).memoMessages).toEqual([]);
  });

  it('keeps memo entries with text or a reference and numbers them among the records kept', () => {
    const prefs = normalizePreferences({
      ...base,
      memo: 'ignored while a list exists',
      memoMessages: [
        null,
        { text: '' },
        { text: 'x'.repeat(250), sound: 'warning', memberId: null },
        { reference: { kind: 'task', objectId: 't1', label: 'Task 1' } },
      ],
    });
    expect(prefs.memoMessages).toEqual([
      {
        messageId: 'legacy-local-memo-1',
        text: 'x'.repeat(200),
        authorName: 'Operator',
        createdAt: '1970-01-01T00:00:00.000Z',
        memberId: null,
        kind: 'user',
        sound: 'warning',
      },
      {
        messageId: 'legacy-local-memo-2',
        text: '',
        authorName: 'Operator',
        createdAt: '1970-01-01T00:00:00.000Z',
        kind: 'user',
        reference: { kind: 'task', objectId: 't1', label: 'Task 1' },
      },
    ]);
  });

  it('drops references that are not valid', () => {
    const withReference = (reference: unknown) =>
      normalizePreferences({ ...base, memoMessages: [{ text: 'a', reference }] }).memoMessages[0].reference;
    expect(withReference({ kind: 'manual-pin', objectId: 'p', label: 'Pin' })).toBeUndefined();
    expect(withReference({ kind: 'manual-pin', objectId: 'p', mapId: 'woods', label: 'Pin' })).toEqual({
      kind: 'manual-pin',
      objectId: 'p',
      mapId: 'woods',
      label: 'Pin',
    });
    expect(withReference({ kind: 'task', objectId: 't', label: 'bad\u0007label' })).toBeUndefined();
    expect(withReference({ kind: 'task', objectId: '', label: 'x' })).toBeUndefined();
    expect(withReference({ kind: 'stroke', objectId: 's', label: 'x' })).toBeUndefined();
  });

  it('rebuilds the marker appearance and drops keys it does not know', () => {
    const prefs = normalizePreferences({ ...base, markerAppearance: 'bad', extra: 1 }) as unknown as Record<
      string,
      unknown
    >;
    expect(prefs.markerAppearance).toEqual(defaultMarkerAppearance);
    expect('extra' in prefs).toBe(false);
  });

  it('gives the defaults themselves for anything that is not a record', () => {
    for (const value of [null, [], 'text', 3]) expect(normalizePreferences(value)).toBe(defaultPreferences);
    expect(Object.isFrozen(defaultPreferences.quickMessages)).toBe(true);
  });
});

describe('written record', () => {
  it('emits the keys in the fixed order, each label font followed by its length', () => {
    const storage = new MemoryStorage();
    savePreferences(defaultPreferences, storage);
    expect(Object.keys(written(storage))).toEqual([
      'clientId',
      'modePreferenceVersion',
      'displayName',
      'color',
      'language',
      'defaultMode',
      'seEnabled',
      'seVolume',
      'seByType',
      'quickMessageSounds',
      'muteQuickMessageSounds',
      'selectedMapId',
      'memo',
      'memoMessages',
      'screenshotFolder',
      'logsFolder',
      'shareSelfPosition',
      'termsAccepted',
      'termsVersion',
      'setupCompleted',
      'showPinOwner',
      'showPinTime',
      'markerAppearance',
      'uiTextSizePercent',
      'defaultMapAerialPercent',
      'centerSelfPositionOnCapture',
      'autoSelectRemoteSelfPosition',
      'selfPositionLabelFont',
      'selfPositionLabelMaxLength',
      'pinLabelFont',
      'pinLabelMaxLength',
      'extractLabelFont',
      'extractLabelMaxLength',
      'taskLabelFont',
      'taskLabelMaxLength',
      'quickMessages',
    ]);
    expect(Object.keys(written(storage).seByType)).toEqual(['pin', 'move', 'caution', 'enemy', 'search']);
  });

  it('is normalised on write, so NaN never reaches storage', () => {
    const storage = new MemoryStorage();
    savePreferences({ ...defaultPreferences, pinLabelFont: Number.NaN, seVolume: Number.POSITIVE_INFINITY }, storage);
    expect(written(storage)).toMatchObject({ pinLabelFont: 8, seVolume: 0.4 });
  });
});

describe('loadPreferences write-back', () => {
  it.each([
    ['no stored record', new MemoryStorage(), true],
    ['a record without modePreferenceVersion', stored({ clientId: 'client-1' }), true],
    ['modePreferenceVersion 2', stored({ clientId: 'client-1', modePreferenceVersion: 2 }), true],
    ['a numeric client id', stored({ clientId: 5, modePreferenceVersion: 1 }), true],
    ['an empty client id', stored({ clientId: '', modePreferenceVersion: 1 }), true],
    ['a stored array', stored([1, 2]), true],
    ['a current record with odd fields', stored({ ...base, seVolume: 9, color: 'blue' }), false],
  ])('%s: written back = %s', (_label, storage, expectWrite) => {
    const prefs = loadPreferences(storage);
    expect(storage.writes > 0).toBe(expectWrite);
    if (expectWrite) expect(written(storage)).toEqual(JSON.parse(JSON.stringify(prefs)));
  });

  it('gives a fresh record a new client id that survives the next load', () => {
    const storage = new MemoryStorage();
    const first = loadPreferences(storage);
    expect(first.clientId).toMatch(/^client-/);
    expect(first.clientId).not.toBe(defaultPreferences.clientId);
    expect(loadPreferences(storage).clientId).toBe(first.clientId);
  });

  it('leaves text that is not JSON untouched and uses the defaults', () => {
    const storage = new MemoryStorage({ [preferencesStorageKey]: '{broken' });
    expect(loadPreferences(storage)).toBe(defaultPreferences);
    expect(storage.writes).toBe(0);
    expect(storage.items.get(preferencesStorageKey)).toBe('{broken');
  });

  it('survives storage that throws on read or write', () => {
    expect(loadPreferences(new ThrowingStorage())).toBe(defaultPreferences);
    const writeOnlyFails = new ThrowingStorage(false);
    expect(loadPreferences(writeOnlyFails).clientId).toMatch(/^client-/);
    expect(() => savePreferences(defaultPreferences, writeOnlyFails)).not.toThrow();
    expect(loadPreferences(null)).toBe(defaultPreferences);
  });
});

describe('isValidDisplayName', () => {
  it.each([
    ['ab', true],
    ['  ab  ', true],
    ['a', false],
    [' a ', false],
    ['x'.repeat(20), true],
    ['x'.repeat(21), false],
    ['a\u0000b', false],
    ['a\u007fb', false],
    ['名前', true],
  ])('%j -> %s', (name, valid) => expect(isValidDisplayName(name)).toBe(valid));
});
