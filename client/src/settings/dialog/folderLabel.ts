// How a game folder is named where space is short: the logs status and the folder fields.

/** Long Windows or POSIX paths shortened to their last two parts. */
export function shortFolderLabel(path: string): string {
  const parts = path.split(/[\\/]/).filter((part) => part !== '');
  if (parts.length <= 2) return path;
  return `…\\${parts.slice(-2).join('\\')}`;
}
