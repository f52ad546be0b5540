// What the page shows when the app cannot start at all: the reason, in place of the loading shell.
export function showStartFailure(error: unknown, doc: Document = document): void {
  const root = doc.getElementById('root');
  if (root === null) return;
  const message = doc.createElement('p');
  message.className = 'boot-failure';
  message.setAttribute('role', 'alert');
  message.textContent = `Halvane could not start: ${error instanceof Error ? error.message : String(error)}`;
  root.replaceChildren(message);
}
