// Fetches and checks the packaged index off the page's main thread and posts its text back once. The page's first message
// says where the build's index file is (or that there is none, and the dataset files are assembled here).
import { packagedIndexText, type BuiltIndexSource } from './packagedIndexLoad';
import type { PackagedIndexMessage } from './packagedIndexLoader';

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<BuiltIndexSource | null>) => void) | null;
  postMessage(message: PackagedIndexMessage): void;
};

scope.onmessage = (event) => {
  scope.onmessage = null;
  packagedIndexText(undefined, event.data).then(
    (text) => scope.postMessage({ ok: true, text }),
    (error: unknown) => scope.postMessage({ ok: false, error: error instanceof Error ? error.message : String(error) }),
  );
};
