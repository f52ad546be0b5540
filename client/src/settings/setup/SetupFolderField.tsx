// The wizard's folder row: current folder, detected folders, and the folder picker.
import type { Copy } from '../../foundation/copy';
import type { PlatformProfile } from '../../foundation/platform';

/** Long paths keep only their last two parts so the row stays one line. */
export function shortFolderLabel(path: string): string {
  const parts = path.split(/[\\/]/).filter((part) => part !== '');
  if (parts.length <= 2) return path;
  return `…\\${parts.slice(-2).join('\\')}`;
}

export interface SetupFolderFieldProps {
  readonly label: string;
  readonly folder: string;
  readonly profile: PlatformProfile;
  readonly candidates?: readonly { readonly path: string }[];
  readonly copy: Copy;
  readonly onChoose: () => void;
  readonly onUseDetected: (path: string) => void;
}

export function SetupFolderField({ label, folder, profile, candidates = [], copy, onChoose, onUseDetected }: SetupFolderFieldProps) {
  const native = profile.canPickNativeFolders;
  const selected = candidates.some((candidate) => candidate.path === folder) ? folder : '';
  return (
    <div className="setup-folder-field">
      <div className="field-label">{label}</div>
      <div className="folder-value" title={folder || undefined}>
        {folder ? shortFolderLabel(folder) : copy.notConfigured}
      </div>
      <small>{native ? copy.folderDetected : copy.browserOnly}</small>
      {native && candidates.length > 0 && (
        <select
          aria-label={`${label}: ${copy.folderDetected}`}
          value={selected}
          onChange={(event) => {
            if (event.target.value) onUseDetected(event.target.value);
          }}
        >
          <option value="">{copy.folderDetected}</option>
          {candidates.map((candidate) => (
            <option key={candidate.path} value={candidate.path}>
              {shortFolderLabel(candidate.path)}
            </option>
          ))}
        </select>
      )}
      <button type="button" disabled={!native} onClick={onChoose}>
        {copy.folderChoose}
      </button>
    </div>
  );
}
