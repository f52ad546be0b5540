// The right panel's logs status block: where the logs are read from, what the last scan found
// and when, whether one is running, the Update button and the integration's feedback line.
// In a browser it offers the Windows app instead.
import type { Copy } from '../../text/copy';
import type { PlatformProfile } from '../../platform/platform';
import type { Language } from '../../preferences/preferences';
import type { LogsScanSummary, NativeLocalState } from '../../scanner/nativeLocalState';
import { nativeFeedbackText } from '../../scanner/screenshotCleanup';
import type { useNativeIntegration } from '../../scanner/useNativeIntegration';
import { CollapsibleSection } from '../../tasks/CollapsibleSection';
import { WindowsAppDownload } from '../../update/WindowsAppDownload';
import { formatSelectionTime } from '../../settings/dialog/characterOptions';
import { shortFolderLabel } from '../../settings/dialog/folderLabel';
import { LogsStatusText } from './logsStatusText';

export type LogsStatusState = 'not-configured' | 'never-scanned' | 'scanning' | 'scanned' | 'failed';

export interface LogsStatusSectionProps {
  readonly copy: Copy;
  readonly language: Language;
  readonly capabilities: PlatformProfile;
  readonly logsFolder: string;
  readonly lastResult: LogsScanSummary | null;
  readonly scanning: boolean;
  readonly feedbackText: string;
  /** The feedback is the logs' own failure, not another integration message. */
  readonly logsFailed: boolean;
  readonly onUpdate: () => void;
}

/** The summary line of a scan: files, kilobytes and the task events it reported. */
export function logsSummaryLine(result: LogsScanSummary, copy: Copy, language: Language): string {
  const kb = Math.round((Number.isFinite(result.scannedBytes) ? result.scannedBytes : 0) / 1024);
  const events = Number.isFinite(result.taskEvents) ? result.taskEvents : 0;
  const files = LogsStatusText[language].files(result.scannedFiles);
  return `${files} · ${kb} KB · ${copy.taskEvents} ${events}`;
}

export function logsStatusState(
  props: Pick<LogsStatusSectionProps, 'logsFolder' | 'lastResult' | 'scanning' | 'logsFailed'>,
): LogsStatusState {
  if (props.logsFolder.trim() === '') return 'not-configured';
  if (props.scanning) return 'scanning';
  if (props.logsFailed) return 'failed';
  return props.lastResult === null ? 'never-scanned' : 'scanned';
}

export function LogsStatusSection(props: LogsStatusSectionProps) {
  const { copy, language, capabilities, lastResult } = props;
  const text = LogsStatusText[language];
  const folder = props.logsFolder.trim();
  const state = logsStatusState(props);
  return (
    <CollapsibleSection title={copy.logsUpdate} className="panel-section logs-status-section" defaultOpen={false}>
      {!capabilities.canReadLogs ? (
        <WindowsAppDownload platform={capabilities.platform} language={language} placement="inline" />
      ) : (
        <div className="logs-status" data-logs-status={state}>
          <p className="logs-status-folder" title={folder || undefined}>
            {folder ? shortFolderLabel(folder) : copy.notConfigured}
          </p>
          {lastResult !== null ? (
            <>
              <p className="logs-status-summary">{logsSummaryLine(lastResult, copy, language)}</p>
              <p className="logs-status-time">{`${text.lastScan}: ${formatSelectionTime(lastResult.scannedAt, language)}`}</p>
            </>
          ) : (
            folder !== '' && <p className="logs-status-summary">{text.neverScanned}</p>
          )}
          {props.scanning && (
            <p className="logs-status-running" role="status">
              {text.scanning}
            </p>
          )}
          <button
            type="button"
            className="quiet-button"
            disabled={folder === '' || props.scanning}
            onClick={props.onUpdate}
          >
            {copy.update}
          </button>
          {props.feedbackText !== '' && <p className="logs-status-error settings-error">{props.feedbackText}</p>}
        </div>
      )}
    </CollapsibleSection>
  );
}

export interface LogsStatusMountProps {
  readonly copy: Copy;
  readonly preferences: { readonly language: Language; readonly logsFolder: string };
  readonly capabilities: PlatformProfile;
  readonly native: Pick<ReturnType<typeof useNativeIntegration>, 'nativeFeedback' | 'logsScanning' | 'runLogsScan'>;
  readonly nativeState: Pick<NativeLocalState, 'lastLogsResult'>;
}

/** The block as the root's right panel mounts it. */
export function LogsStatusMount({ copy, preferences, capabilities, native, nativeState }: LogsStatusMountProps) {
  return (
    <LogsStatusSection
      copy={copy}
      language={preferences.language}
      capabilities={capabilities}
      logsFolder={preferences.logsFolder}
      lastResult={nativeState.lastLogsResult}
      scanning={native.logsScanning}
      feedbackText={nativeFeedbackText(native.nativeFeedback, preferences.language)}
      logsFailed={native.nativeFeedback === 'logsScanFailed'}
      onUpdate={() => void native.runLogsScan()}
    />
  );
}
