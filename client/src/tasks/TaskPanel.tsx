// The task panel: the user's Active and Pending tasks of the current map and mode, and the
// tree of the map's tasks by trader and level where tasks are switched on by hand.
import { useState } from 'react';
import type { Copy } from '../text/copy';
import type { Language } from '../preferences/preferences';
import { TaskPanelText } from './taskPanelText';
import type { TaskDefinition } from '../data/types';
import { LayerGlyph } from '../map/controls/icons';
import { CollapsibleSection } from './CollapsibleSection';
import { EmptyHint } from './EmptyHint';
import { TaskReferenceLinks } from './ReferenceLinks';
import type { TaskAction, TaskRecord } from './taskRecords';
import './tasks.css';

export interface TaskPanelProps {
  readonly copy: Copy;
  readonly language: Language;
  readonly tasks: readonly TaskRecord[];
  readonly catalog: readonly TaskDefinition[];
  readonly onSelect: (taskId: string) => void;
  readonly onTransition: (taskId: string, action: TaskAction) => void;
}

const NO_TRADER = 'unavailable';
const NO_LEVEL = 'unspecified';

export interface TaskTreeLevel {
  readonly key: string;
  readonly level: number | null;
  readonly tasks: readonly TaskDefinition[];
}

export interface TaskTreeTrader {
  readonly key: string;
  readonly label: string;
  readonly levels: readonly TaskTreeLevel[];
}

/** Traders in the order of their first task, levels ascending with the unspecified level last. */
export function taskTree(catalog: readonly TaskDefinition[], language: Language): TaskTreeTrader[] {
  const traders = new Map<string, { label: string; levels: Map<string, TaskDefinition[]> }>();
  for (const task of catalog) {
    const traderKey = task.trader?.traderId ?? NO_TRADER;
    let trader = traders.get(traderKey);
    if (!trader) {
      trader = {
        label: task.trader ? task.trader.displayName[language] : TaskPanelText[language].traderFallback,
        levels: new Map(),
      };
      traders.set(traderKey, trader);
    }
    const levelKey = task.level === undefined ? NO_LEVEL : String(task.level);
    const list = trader.levels.get(levelKey);
    if (list) list.push(task);
    else trader.levels.set(levelKey, [task]);
  }
  return [...traders].map(([key, trader]) => ({
    key,
    label: trader.label,
    levels: [...trader.levels]
      .map(([levelKey, tasks]) => ({ key: levelKey, level: levelKey === NO_LEVEL ? null : Number(levelKey), tasks }))
      .sort((a, b) => (a.level ?? Infinity) - (b.level ?? Infinity)),
  }));
}

function TaskMainButton({
  task,
  language,
  onSelect,
}: {
  task: TaskDefinition;
  language: Language;
  onSelect: (taskId: string) => void;
}) {
  return (
    <button type="button" className="task-main" onClick={() => onSelect(task.taskId)}>
      <LayerGlyph kind="task" />
      <span>{task.displayName[language]}</span>
    </button>
  );
}

export interface TaskRowProps {
  readonly record: TaskRecord;
  readonly task: TaskDefinition;
  readonly language: Language;
  readonly copy: Copy;
  readonly onSelect: (taskId: string) => void;
  readonly onTransition: (taskId: string, action: TaskAction) => void;
}

export function TaskRow({ record, task, language, copy, onSelect, onTransition }: TaskRowProps) {
  const transition = (action: TaskAction) => () => onTransition(record.taskId, action);
  return (
    <div className="task-row" data-task-id={record.taskId}>
      <div className="task-catalog-main">
        <TaskMainButton task={task} language={language} onSelect={onSelect} />
        <TaskReferenceLinks task={task} copy={copy} />
      </div>
      <div className="task-state-segments">
        {record.lifecycle === 'active' ? (
          <>
            <span className="is-active">{copy.active}</span>
            <button type="button" onClick={transition('hold')}>
              {copy.hold}
            </button>
          </>
        ) : (
          <>
            <button type="button" onClick={transition('activate')}>
              {copy.active}
            </button>
            <button type="button" onClick={transition('disable')}>
              {copy.disabled}
            </button>
          </>
        )}
      </div>
    </div>
  );
}

function TaskGroup(props: {
  title: string;
  records: readonly TaskRecord[];
  byId: ReadonlyMap<string, TaskDefinition>;
  panel: TaskPanelProps;
}) {
  const [open, setOpen] = useState(true);
  const { copy, language, onSelect, onTransition } = props.panel;
  return (
    <>
      <button
        type="button"
        className="task-subheading task-subheading-button"
        aria-expanded={open}
        onClick={() => setOpen((value) => !value)}
      >
        <span>{props.title}</span>
        <span aria-hidden="true">{open ? '⌄' : '›'}</span>
      </button>
      {open && (
        <div className="task-subsection-content">
          {props.records.length === 0 ? (
            <EmptyHint title={copy.taskUnavailable} />
          ) : (
            props.records.map((record) => (
              <TaskRow
                key={record.taskId}
                record={record}
                task={props.byId.get(record.taskId) as TaskDefinition}
                language={language}
                copy={copy}
                onSelect={onSelect}
                onTransition={onTransition}
              />
            ))
          )}
        </div>
      )}
    </>
  );
}

export function TaskPanel(props: TaskPanelProps) {
  const { copy, language, tasks, catalog, onSelect, onTransition } = props;
  const [open, setOpen] = useState(true);
  const byId = new Map(catalog.map((task) => [task.taskId, task]));
  const active = tasks.filter((record) => record.lifecycle === 'active' && byId.has(record.taskId));
  const pending = tasks.filter((record) => record.lifecycle === 'hold' && byId.has(record.taskId));
  const handSelected = new Set(tasks.filter((record) => record.source.manual).map((record) => record.taskId));
  return (
    <>
      <section className="panel-section task-section collapsible-section">
        <button
          type="button"
          className="accordion-heading"
          aria-expanded={open}
          onClick={() => setOpen((value) => !value)}
        >
          <span>{copy.task}</span>
          <span aria-hidden="true">{open ? '⌄' : '›'}</span>
        </button>
        {open && (
          <div className="collapsible-content">
            <TaskGroup title={copy.activeTask} records={active} byId={byId} panel={props} />
            <TaskGroup title={copy.pendingTask} records={pending} byId={byId} panel={props} />
          </div>
        )}
      </section>
      <CollapsibleSection title={copy.manualTask} className="panel-section task-section" defaultOpen={false}>
        {catalog.length === 0 ? (
          <EmptyHint title={copy.taskUnavailable} />
        ) : (
          <div className="task-tree">
            {taskTree(catalog, language).map((trader) => (
              <details key={trader.key}>
                <summary>{trader.label}</summary>
                {trader.levels.map((level) => (
                  <details key={level.key} className="task-level">
                    <summary>
                      {level.level === null ? TaskPanelText[language].levelUnspecified : `LL ${level.level}`}
                    </summary>
                    {level.tasks.map((task) => {
                      const on = handSelected.has(task.taskId);
                      return (
                        <div key={task.taskId} className="task-catalog-row" data-task-id={task.taskId}>
                          <div className="task-catalog-main">
                            <TaskMainButton task={task} language={language} onSelect={onSelect} />
                            <TaskReferenceLinks task={task} copy={copy} />
                          </div>
                          <button
                            type="button"
                            className={on ? 'task-state-button is-active' : 'task-state-button'}
                            aria-pressed={on}
                            onClick={() => onTransition(task.taskId, 'manual-toggle')}
                          >
                            {on ? copy.disabled : copy.enabled}
                          </button>
                        </div>
                      );
                    })}
                  </details>
                ))}
              </details>
            ))}
          </div>
        )}
      </CollapsibleSection>
    </>
  );
}
