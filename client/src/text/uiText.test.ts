import { describe, expect, it } from 'vitest';
import { copyFor, participantCopyFor } from './copy';
import { ParticipantMenuText } from './participantMenuText';
import { UiText, uiTextKeys } from './uiText';

describe('UiText', () => {
  it('has the same 211 keys in both languages, none empty and none with a placeholder', () => {
    expect(new Set(uiTextKeys).size).toBe(211);
    for (const language of ['ja', 'en'] as const) {
      const table = UiText[language] as Record<string, string>;
      expect(Object.keys(table).sort()).toEqual([...uiTextKeys].sort());
      for (const [key, text] of Object.entries(table)) {
        expect(text.trim(), `${language}.${key}`).not.toBe('');
        expect(text, `${language}.${key}`).not.toMatch(/\{[^}]*\}|%[sd]|\$\{|<[a-z]+>/i);
      }
    }
  });

  it.each([
    ['settings', '設定', 'Settings'],
    ['map', 'マップ', 'MAP'],
    ['modeSeason', 'PvP Season', 'PvP season'],
    ['enabled', '有効', 'Enable'],
    ['active', '有効', 'Active'],
    ['deletionFailed', '件を削除できませんでした', 'file(s) could not be deleted'],
    ['invalidName', '表示名は2～20文字で入力してください', 'Display name must be 2–20 characters'],
    ['roomConnecting', '接続中…', 'Connecting…'],
  ])('%s reads %j / %j', (key, ja, en) => {
    expect(UiText.ja[key as keyof typeof UiText.ja]).toBe(ja);
    expect(UiText.en[key as keyof typeof UiText.en]).toBe(en);
  });

  it('lets the support dialog tell the language by its title', () => {
    expect(UiText.ja.supportTitle).not.toBe(UiText.en.supportTitle);
  });

  it('cannot be changed at run time', () => {
    expect(Object.isFrozen(UiText) && Object.isFrozen(UiText.ja) && Object.isFrozen(UiText.en)).toBe(true);
  });
});

describe('copy records', () => {
  it('adds roomSettings equal to the settings text of the language', () => {
    expect(copyFor('ja').roomSettings).toBe('設定');
    expect(copyFor('en').roomSettings).toBe('Settings');
    expect(copyFor('en')).toBe(copyFor('en'));
  });

  it('hands the participant menu its own ten texts per language', () => {
    for (const language of ['ja', 'en'] as const) {
      const table = participantCopyFor(language);
      expect(Object.keys(table)).toHaveLength(10);
      expect(Object.values(table).every((text) => text !== '')).toBe(true);
    }
    expect(ParticipantMenuText.ja.kickConfirm).toBe('このMemberをRoomから退出させますか？');
    expect(ParticipantMenuText.en.reported).toBe('Report submitted (shown only on this device)');
  });
});
