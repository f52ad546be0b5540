// The screenshot or logs folder: what is set, the detected folders and the folder picker.
import type { Copy } from '../../text/copy';
import type { PlatformProfile } from '../../platform/platform';
import { shortFolderLabel } from './folderLabel';
import './folderField.css';

export interface FolderFieldProps {
  readonly label: string;
  readonly folder: string;
  readonly capabilities: PlatformProfile;
  readonly candidates?: readonly string[];
  readonly copy: Copy;
  readonly onChoose: () => void;
  readonly onUseDetected: (folder: string) => void;
}

export function FolderField({
  label,
  folder,
  capabilities,
  candidates = [],
  copy,
  onChoose,
  onUseDetected,
}: FolderFieldProps) {
  const canPick = capabilities.canPickNativeFolders;
  return (
    <div className="folder-field">
      <span className="folder-field-label">{label}</span>
      <span className="folder-field-value" title={folder || undefined}>
        {folder ? shortFolderLabel(folder) : copy.notConfigured}
      </span>
      <small className="folder-field-note">{canPick ? copy.folderDetected : copy.browserOnly}</small>
      <div className="folder-field-actions">
        {canPick && candidates.length > 0 && (
          <select
            aria-label={`${label}: ${copy.folderDetected}`}
            value={candidates.includes(folder) ? folder : ''}
            onChange={(event) => {
              if (event.target.value !== '') onUseDetected(event.target.value);
            }}
          >
            <option value="">{copy.folderDetected}</option>
            {candidates.map((path) => (
              <option key={path} value={path}>
                {shortFolderLabel(path)}
              </option>
            ))}
          </select>
        )}
        <button type="button" disabled={!canPick} onClick={onChoose}>
          {copy.folderChoose}
        </button>
      </div>
    </div>
  );
}
