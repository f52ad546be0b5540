// Outside reference links. They open through the allow-listed opener, never as plain links,
// because the desktop window opens nothing for target "_blank".
import type { MouseEvent } from 'react';
import type { Copy } from '../text/copy';
import { openExternalUrl } from '../links/externalLinks';
import type { ExtractPoint, TaskDefinition } from '../data/types';

export interface ReferenceLink {
  readonly label: string;
  readonly url: string;
}

export function ReferenceLinks({ label, links }: { readonly label: string; readonly links: readonly ReferenceLink[] }) {
  const open = (event: MouseEvent<HTMLAnchorElement>, url: string) => {
    event.preventDefault();
    // A row's own selection button must not fire as well.
    event.stopPropagation();
    openExternalUrl(url).catch(() => undefined);
  };
  return (
    <nav className="task-reference-links" aria-label={label}>
      {links.map((link) => (
        <a
          key={`${link.label}:${link.url}`}
          href={link.url}
          target="_blank"
          rel="noopener noreferrer"
          onClick={(event) => open(event, link.url)}
        >
          {link.label}
          <span aria-hidden="true">↗</span>
        </a>
      ))}
    </nav>
  );
}

export function TaskReferenceLinks({ task, copy }: { readonly task: TaskDefinition; readonly copy: Copy }) {
  const { wikiJaUrl, merrowdexUrl, wikiEnUrl } = task.references;
  const links: ReferenceLink[] = [];
  if (wikiJaUrl) links.push({ label: copy.wikiJa, url: wikiJaUrl });
  links.push({ label: 'merrowdex', url: merrowdexUrl }, { label: copy.wikiEn, url: wikiEnUrl });
  return <ReferenceLinks label={copy.externalReference} links={links} />;
}

export function ExtractConditionSources({ extract, copy }: { readonly extract: ExtractPoint; readonly copy: Copy }) {
  return (
    <ReferenceLinks
      label={copy.conditionSources}
      links={[
        { label: copy.wikiJa, url: extract.references.wikiJaUrl },
        { label: copy.wikiEn, url: extract.references.wikiEnUrl },
      ]}
    />
  );
}
