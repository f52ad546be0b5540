// Which logged character profile is the user's own, per game mode. Only the user changes it.
import { gameModes, type Language } from '../../preferences/preferences';
import { selectedCandidateForMode, type NativeLocalState } from '../../integration/nativeLocalState';
import { characterOptions, formatSelectionTime } from './characterOptions';

const MODE_LABELS = { 'pvp-season': 'PvP Season', pve: 'PvE', pvp: 'PvP' } as const;

const HELP = {
  ja: [
    'モードごとに使用するキャラクターを選択してください。使用しないモードは未選択で大丈夫です。キャラクターを作り直した場合は、新しいキャラクターを選び直してください。',
    '一覧はログに残る選択日時が新しい順です。ゲーム内の名前は取得できないため、日時とID末尾を表示します。迷った場合は、使いたいキャラクターでゲームに入り、更新された日時を目安に選んでください。自動では選択を変更しません。',
  ],
  en: [
    'Choose a Character for each mode you use. Unused modes can stay unselected. After recreating a Character, select the new one here.',
    'Listed by most recent selection recorded in Logs. In-game names are unavailable, so dates and ID endings are shown. If unsure, enter the game with the Character you want, then look for its updated time. Your selection is never changed automatically.',
  ],
} as const;

export interface CharacterModeChooserProps {
  readonly language: Language;
  readonly state: NativeLocalState;
  readonly onPatch: (patch: Partial<NativeLocalState>) => void;
}

export function CharacterModeChooser({ language, state, onPatch }: CharacterModeChooserProps) {
  const en = language === 'en';
  return (
    <div className="character-chooser">
      {HELP[language].map((text) => (
        <p className="settings-help" key={text}>
          {text}
        </p>
      ))}
      {gameModes.map((mode) => {
        const options = characterOptions(state.logsProfiles, mode, language);
        const selected = selectedCandidateForMode(state, mode);
        const chosen = options.find((option) => option.profile.candidateKey === selected);
        const evidenceId = `profile-evidence-${mode}`;
        return (
          <div className="character-row" key={mode}>
            <span>{`${MODE_LABELS[mode]} · ${en ? 'Character' : 'キャラクター'}`}</span>
            <select
              aria-label={`${MODE_LABELS[mode]} ${en ? 'Character' : 'キャラクター'}`}
              aria-describedby={chosen ? evidenceId : undefined}
              value={chosen ? selected : ''}
              onChange={(event) => onPatch({ selectedProfilesByMode: { ...state.selectedProfilesByMode, [mode]: event.target.value } })}
            >
              <option value="">{en ? 'Not selected' : '未選択'}</option>
              {options.map((option) => (
                <option key={option.profile.candidateKey} value={option.profile.candidateKey}>
                  {option.text}
                </option>
              ))}
            </select>
            {chosen && (
              <div id={evidenceId} className="settings-help">
                <div>{chosen.identity}</div>
                <div>{`${en ? 'Last selection in Logs: ' : 'ログ内の最終選択：'}${formatSelectionTime(chosen.profile.lastSelectedAt, language)}`}</div>
                <div>{`${en ? 'First selection in Logs: ' : 'ログ内の初回選択：'}${formatSelectionTime(chosen.profile.firstSelectedAt, language)}`}</div>
              </div>
            )}
          </div>
        );
      })}
    </div>
  );
}
