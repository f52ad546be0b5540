// The participants panel's own texts, beside it as a ja/en pair.
import { textPair } from '../../text/textPairs';

export const ParticipantsPanelText = textPair(
  {
    activeTasks: 'このMapの有効Task数',
    totalUniqueTasks: '全体のユニークタスク数',
    totalTasks: '全体のタスク数',
    self: '自分',
  },
  {
    activeTasks: 'Active tasks on this Map',
    totalUniqueTasks: 'Total unique tasks',
    totalTasks: 'Total tasks',
    self: 'Self',
  },
);
