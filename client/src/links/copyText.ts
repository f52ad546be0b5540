// Copies a text to the clipboard, falling back to the document's copy command where the
// clipboard interface is missing or refuses.

export interface ClipboardLike {
  writeText(text: string): Promise<void>;
}

function pageClipboard(): ClipboardLike | null {
  if (typeof navigator === 'undefined') return null;
  return navigator.clipboard ?? null;
}

function pageDocument(): Document | null {
  return typeof document === 'undefined' ? null : document;
}

export async function copyText(
  text: string,
  clipboard: ClipboardLike | null = pageClipboard(),
  doc: Document | null = pageDocument(),
): Promise<boolean> {
  if (text === '') return false;
  if (clipboard !== null && typeof clipboard.writeText === 'function') {
    try {
      await clipboard.writeText(text);
      return true;
    } catch {
      // refused: try the copy command below
    }
  }
  if (doc === null || doc.body === null) return false;
  const area = doc.createElement('textarea');
  area.value = text;
  area.setAttribute('readonly', '');
  area.style.position = 'fixed';
  area.style.opacity = '0';
  doc.body.appendChild(area);
  try {
    area.select();
    return doc.execCommand('copy');
  } catch {
    return false;
  } finally {
    area.remove();
  }
}
