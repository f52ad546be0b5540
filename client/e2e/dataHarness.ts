// Browser harness for the data-index life cycle: the real modules, the page's own
// local storage and the download-host stand-in named in the query string.
//   ?rev=<revision url>&idx=<index url>&refresh=1&throwOnSave=1
import { currentDataIndex } from '../src/data/currentIndex';
import { createDataIndexRefresher, startDataIndex } from '../src/data/dataIndexRefresh';
import { dataIndexStatusText, type DataIndexStatus } from '../src/data/dataIndexStatus';
import type { DataIndexStorage } from '../src/data/dataIndexStorage';
import { loadPackagedIndex } from '../src/data/packagedIndexLoader';
import { copyFor } from '../src/text/copy';

const params = new URLSearchParams(location.search);
const storage: DataIndexStorage =
  params.get('throwOnSave') === '1'
    ? {
        getItem: (key) => localStorage.getItem(key),
        setItem: () => {
          throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
        },
        removeItem: (key) => localStorage.removeItem(key),
      }
    : localStorage;

const show = (id: string, text: string) => {
  document.getElementById(id)!.textContent = text;
};
const showStatus = (status: DataIndexStatus) => {
  show('status', status.kind);
  show('status-text', dataIndexStatusText(status, copyFor('en')));
};

// As in the app, the packaged index is loaded before the life cycle starts.
await loadPackagedIndex();
const start = startDataIndex(storage);
show('start', start.kind);
showStatus(start);
show('revision', currentDataIndex().revision);

async function refreshAgainst(revisionUrl: string, indexUrl: string) {
  const refresh = createDataIndexRefresher({
    hasPageWindow: true,
    endpoints: { revisionUrl, indexUrl },
    fetch: window.fetch.bind(window),
    storage,
    revisionTimeoutMs: 2000,
    indexTimeoutMs: 2000,
  });
  const outcome = await refresh({
    setStatus: showStatus,
    roomIndexActive: () => false,
    indexChanged: () => undefined,
    holdForNextSession: () => undefined,
  });
  show('error', outcome.error ?? '');
  show('revision', currentDataIndex().revision);
  return { status: outcome.status?.kind ?? '', error: outcome.error ?? '', revision: currentDataIndex().revision };
}

// Lets a test run further checks in the same page without reloading it.
(window as unknown as { dataHarness: unknown }).dataHarness = { refresh: refreshAgainst };

if (params.get('refresh') === '1') {
  void refreshAgainst(params.get('rev') ?? '', params.get('idx') ?? '').then(() => {
    document.body.dataset.done = '1';
  });
} else {
  document.body.dataset.done = '1';
}
