// Fetches, builds and checks the packaged index off the page's main thread and posts it back once.
import { packagedIndexLoad } from "./packagedIndexLoad";
import type { PackagedIndexMessage } from "./packagedIndexLoader";

const post = (message: PackagedIndexMessage) => (self as unknown as { postMessage(message: PackagedIndexMessage): void }).postMessage(message);

packagedIndexLoad().then(
  (value) => post({ ok: true, value }),
  (error: unknown) => post({ ok: false, error: error instanceof Error ? error.message : String(error) }),
);
