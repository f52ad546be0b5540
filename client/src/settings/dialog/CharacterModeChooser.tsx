// Which logged character profile is the user's own, per game mode. Only the user changes it.
import { gameModes, type Language } from '../../preferences/preferences';
import { selectedCandidateForMode, type NativeLocalState } from '../../scanner/nativeLocalState';
import { CharacterOptionsText, characterOptions, formatSelectionTime } from './characterOptions';

const MODE_LABELS = { 'pvp-season': 'PvP Season', pve: 'PvE', pvp: 'PvP' } as const;

export interface CharacterModeChooserProps {
  readonly language: Language;
  readonly state: NativeLocalState;
  readonly onPatch: (patch: Partial<NativeLocalState>) => void;
}

export function CharacterModeChooser({ language, state, onPatch }: CharacterModeChooserProps) {
  const text = CharacterOptionsText[language];
  return (
    <div className="character-chooser">
      {[text.chooserHelp, text.listingHelp].map((help) => (
        <p className="settings-help" key={help}>
          {help}
        </p>
      ))}
      {gameModes.map((mode) => {
        const options = characterOptions(state.logsProfiles, mode, language);
        const selected = selectedCandidateForMode(state, mode);
        const chosen = options.find((option) => option.profile.candidateKey === selected);
        const evidenceId = `profile-evidence-${mode}`;
        return (
          <div className="character-row" key={mode}>
            <span>{`${MODE_LABELS[mode]} · ${text.character}`}</span>
            <select
              aria-label={`${MODE_LABELS[mode]} ${text.character}`}
              aria-describedby={chosen ? evidenceId : undefined}
              value={chosen ? selected : ''}
              onChange={(event) =>
                onPatch({ selectedProfilesByMode: { ...state.selectedProfilesByMode, [mode]: event.target.value } })
              }
            >
              <option value="">{text.notSelected}</option>
              {options.map((option) => (
                <option key={option.profile.candidateKey} value={option.profile.candidateKey}>
                  {option.text}
                </option>
              ))}
            </select>
            {chosen && (
              <div id={evidenceId} className="settings-help">
                <div>{chosen.identity}</div>
                <div>{`${text.lastSelection}${formatSelectionTime(chosen.profile.lastSelectedAt, language)}`}</div>
                <div>{`${text.firstSelection}${formatSelectionTime(chosen.profile.firstSelectedAt, language)}`}</div>
              </div>
            )}
          </div>
        );
      })}
    </div>
  );
}
