import { describe, expect, it } from 'vitest';
import { AppText, MenuText, MobileText } from './app/appText';
import { IntegrationText } from './scanner/integrationText';
import { MapControlsText } from './map/controls/mapControlsText';
import { MarkerText } from './map/markerCopy';
import { ChatPanelText, ChatSystemText } from './room/chat/chatSystemText';
import { PublicDirectoryText } from './room/directory/publicDirectoryText';
import { RoomText } from './room/roomText';
import { RoomPostText } from './room/session/inviteLinks';
import { ParticipantsPanelText } from './room/session/participantsPanelText';
import { CharacterOptionsText } from './settings/dialog/characterOptions';
import { SettingsDialogText } from './settings/dialog/settingsDialogText';
import { SupportDialogText } from './settings/dialog/supportDialogText';
import { LogsStatusText } from './workspace/logs/logsStatusText';
import { SelectionPanelText } from './workspace/selectionPanelText';
import { LegalViewText } from './legal/legalViewText';
import { RoomSettingsText } from './room/session/roomSettingsText';
import { RoomSessionText } from './room/session/roomSessionText';
import { SetupText } from './settings/setup/setupText';
import { UpdateText } from './update/updateText';
import { MarkerAppearanceText } from './settings/dialog/markerAppearanceText';
import { RelativeTimeText } from './text/relativeTime';
import { LanguageNameText } from './text/languageNames';
import { TaskPanelText } from './tasks/taskPanelText';
import { pairFor, textPair, type PairText, type TextPair } from './text/textPairs';

// Every ja/en pair kept beside its component or module; a new one is added here so the parity check sees it.
const pairs: Record<string, TextPair<Record<string, PairText>>> = {
  AppText,
  MenuText,
  MobileText,
  IntegrationText,
  MapControlsText,
  MarkerText,
  ChatSystemText,
  ChatPanelText,
  PublicDirectoryText,
  RoomText,
  RoomPostText,
  ParticipantsPanelText,
  CharacterOptionsText,
  SettingsDialogText,
  SupportDialogText,
  LogsStatusText,
  SelectionPanelText,
  LegalViewText,
  RoomSettingsText,
  RoomSessionText,
  SetupText,
  UpdateText,
  MarkerAppearanceText,
  RelativeTimeText,
  LanguageNameText,
  TaskPanelText,
};

// A text of a number or a name is called with these to see that both languages give one.
const sample = (text: PairText) =>
  typeof text === 'string' ? text : String((text as (...args: unknown[]) => unknown)(2, 'Ada'));

describe('ja/en pairs beside their components', () => {
  it.each(Object.entries(pairs))('%s has the same keys in both languages, each a text in both', (_name, pair) => {
    expect(Object.keys(pair.en).sort()).toEqual(Object.keys(pair.ja).sort());
    for (const key of Object.keys(pair.ja)) {
      const [ja, en] = [pair.ja[key], pair.en[key]];
      expect(typeof en, key).toBe(typeof ja);
      for (const text of [ja, en]) expect(sample(text).trim(), key).not.toBe('');
    }
    expect(Object.isFrozen(pair) && Object.isFrozen(pair.ja) && Object.isFrozen(pair.en)).toBe(true);
  });

  it('a loose language value reads Japanese only for ja', () => {
    const pair = textPair({ hello: 'こんにちは' }, { hello: 'Hello' });
    expect([pairFor(pair, 'ja').hello, pairFor(pair, 'en').hello, pairFor(pair, 'fr').hello]).toEqual([
      'こんにちは',
      'Hello',
      'Hello',
    ]);
  });
});
