// The Character choices per game mode: the log carries no names, so a profile is told apart by
// when it was last selected and the end of its id.
import type { Language } from '../../preferences/preferences';
import type { LogsProfileCandidate } from '../../scanner/nativeLocalState';
import { textPair } from '../../text/textPairs';

export const CharacterOptionsText = textPair(
  {
    timeUnavailable: '日時未取得',
    idEnding: 'ID末尾',
    chooserHelp:
      'モードごとに使用するキャラクターを選択してください。使用しないモードは未選択で大丈夫です。キャラクターを作り直した場合は、新しいキャラクターを選び直してください。',
    listingHelp:
      '一覧はログに残る選択日時が新しい順です。ゲーム内の名前は取得できないため、日時とID末尾を表示します。迷った場合は、使いたいキャラクターでゲームに入り、更新された日時を目安に選んでください。自動では選択を変更しません。',
    character: 'キャラクター',
    notSelected: '未選択',
    lastSelection: 'ログ内の最終選択：',
    firstSelection: 'ログ内の初回選択：',
  },
  {
    timeUnavailable: 'Time unavailable',
    idEnding: 'ID ending',
    chooserHelp:
      'Choose a Character for each mode you use. Unused modes can stay unselected. After recreating a Character, select the new one here.',
    listingHelp:
      'Listed by most recent selection recorded in Logs. In-game names are unavailable, so dates and ID endings are shown. If unsure, enter the game with the Character you want, then look for its updated time. Your selection is never changed automatically.',
    character: 'Character',
    notSelected: 'Not selected',
    lastSelection: 'Last selection in Logs: ',
    firstSelection: 'First selection in Logs: ',
  },
);

const formatOptions: Intl.DateTimeFormatOptions = {
  year: 'numeric',
  month: '2-digit',
  day: '2-digit',
  hour: '2-digit',
  minute: '2-digit',
  hour12: false,
};
const formatLocales = { ja: 'ja-JP', en: 'en-GB' } as const;
// Made on first use: a Japanese date format costs tens of milliseconds to set up, which start-up need not pay.
const formatters: Partial<Record<Language, Intl.DateTimeFormat>> = {};

function formatterFor(language: Language): Intl.DateTimeFormat {
  return (formatters[language] ??= new Intl.DateTimeFormat(formatLocales[language], formatOptions));
}

export function formatSelectionTime(time: string | undefined, language: Language): string {
  const millis = time === undefined ? Number.NaN : Date.parse(time);
  if (!Number.isFinite(millis) || millis === 0) return CharacterOptionsText[language].timeUnavailable;
  return formatterFor(language).format(new Date(millis));
}

export interface CharacterOption {
  readonly profile: LogsProfileCandidate;
  readonly identity: string;
  readonly text: string;
}

const MASK_PREFIX = 'Profile …';

const sortTime = (time: string | undefined) => {
  const millis = time === undefined ? Number.NaN : Date.parse(time);
  return Number.isFinite(millis) ? millis : 0;
};

export function characterOptions(
  profiles: readonly LogsProfileCandidate[],
  mode: string,
  language: Language,
): CharacterOption[] {
  const kept = profiles.filter((profile) => profile.mode === mode);
  const identityKey = (profile: LogsProfileCandidate) =>
    profile.profileKey ? profile.profileKey : profile.candidateKey;
  const shortKey = (profile: LogsProfileCandidate) => identityKey(profile).slice(0, 8);
  const count = (values: readonly string[]) => {
    const counts = new Map<string, number>();
    for (const value of values) counts.set(value, (counts.get(value) ?? 0) + 1);
    return counts;
  };
  const labelCounts = count(kept.map((profile) => profile.label ?? ''));
  const shortCounts = count(kept.map(shortKey));
  const sorted = [...kept].sort(
    (a, b) =>
      sortTime(b.lastSelectedAt) - sortTime(a.lastSelectedAt) ||
      (a.candidateKey < b.candidateKey ? -1 : a.candidateKey > b.candidateKey ? 1 : 0),
  );
  return sorted.map((profile) => {
    const label = profile.label ?? '';
    let identity =
      label.startsWith(MASK_PREFIX) && label.length > MASK_PREFIX.length
        ? `${CharacterOptionsText[language].idEnding} ${label.slice(MASK_PREFIX.length)}`
        : label;
    if ((labelCounts.get(label) ?? 0) > 1) {
      const key = (shortCounts.get(shortKey(profile)) ?? 0) > 1 ? identityKey(profile) : shortKey(profile);
      identity = `${identity} [${key}]`;
    }
    return { profile, identity, text: `${formatSelectionTime(profile.lastSelectedAt, language)} · ${identity}` };
  });
}
