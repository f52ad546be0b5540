// Texts of the participant menu, kept apart from the main copy tables.

export const participantMenuTextKeys = [
  'hideTasks',
  'showTasks',
  'profileEdit',
  'mute',
  'unmute',
  'report',
  'kick',
  'kickConfirm',
  'reported',
  'menu',
] as const;

export type ParticipantMenuTextKey = (typeof participantMenuTextKeys)[number];
export type ParticipantMenuTable = Readonly<Record<ParticipantMenuTextKey, string>>;

export const ParticipantMenuText: Readonly<{ ja: ParticipantMenuTable; en: ParticipantMenuTable }> = Object.freeze({
  ja: Object.freeze({
    hideTasks: 'タスクを非表示にする',
    showTasks: 'タスクを表示する',
    profileEdit: 'Room内プロフィールを編集',
    mute: 'ミュート',
    unmute: 'ミュート解除',
    report: '通報',
    kick: 'Kick',
    kickConfirm: 'このMemberをRoomから退出させますか？',
    reported: '通報を受け付けました（この端末だけに表示）',
    menu: '参加者メニュー',
  }),
  en: Object.freeze({
    hideTasks: 'Hide tasks',
    showTasks: 'Show tasks',
    profileEdit: 'Edit Room profile',
    mute: 'Mute',
    unmute: 'Unmute',
    report: 'Report',
    kick: 'Kick',
    kickConfirm: 'Remove this member from the Room?',
    reported: 'Report submitted (shown only on this device)',
    menu: 'Participant menu',
  }),
});
