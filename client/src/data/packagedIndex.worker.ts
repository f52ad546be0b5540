// Fetches, checks and unpacks the build's index file off the page's main thread and posts its text back once.
import { builtIndexText, type BuiltIndexMessage, type BuiltIndexSource } from './builtIndexText';

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<BuiltIndexSource>) => void) | null;
  postMessage(message: BuiltIndexMessage): void;
};

scope.onmessage = (event) => {
  scope.onmessage = null;
  builtIndexText(event.data).then(
    (text) => scope.postMessage({ ok: true, text }),
    (error: unknown) => scope.postMessage({ ok: false, error: error instanceof Error ? error.message : String(error) }),
  );
};
