// The attributions tab: where the map imagery comes from and under which licence.
import type { MouseEvent, ReactNode } from 'react';
import type { Copy } from '../../text/copy';
import { openExternalUrl } from '../../links/externalLinks';
import { mapAssetBase } from '../../data/hosts';
import { packagedIndexLoaded } from '../../data/packagedIndexLoader';

/** An outside link: opened through the single gate for outside pages, never by the page itself. */
export function ExternalLink({
  href,
  children,
  open = openExternalUrl,
}: {
  href: string;
  children: ReactNode;
  open?: (url: string) => Promise<void>;
}) {
  return (
    <a
      href={href}
      target="_blank"
      rel="noopener noreferrer"
      onClick={(event: MouseEvent<HTMLAnchorElement>) => {
        event.preventDefault();
        open(href).catch(() => undefined);
      }}
    >
      {children}
      <span aria-hidden="true">↗</span>
    </a>
  );
}

export function AttributionsTab({ copy }: { copy: Copy }) {
  const { artworkCredits: art, aerialCredits: aerial } = packagedIndexLoaded();
  const license = (id: string) => (
    <>
      {id} <small>{copy.licenseTerms}</small>
    </>
  );
  return (
    <div className="settings-fields">
      <p>{copy.rightsIntro}</p>
      <section className="credit-card">
        <h3>{copy.mapArtworkCredit}</h3>
        <p>{`${copy.creator}: ${art.author}`}</p>
        <p>
          {copy.licenseLabel}: {license(art.license)}
        </p>
        <p>
          {copy.sourceRevision}: <code>{art.commit.slice(0, 12)}</code>
        </p>
        <p className="credit-links">
          <ExternalLink href={art.authorUrl}>{copy.creator}</ExternalLink>{' '}
          <ExternalLink href={`${art.repository}/tree/${art.commit}`}>{copy.citedSource}</ExternalLink>{' '}
          <ExternalLink href={art.licenseUrl}>{copy.licenseLabel}</ExternalLink>
        </p>
      </section>
      <section className="credit-card">
        <h3>{copy.aerialCredit}</h3>
        <p>{`${copy.creator}: ${aerial.author}`}</p>
        <p>{`${copy.citedSource}: ${aerial.sourceName}`}</p>
        <p>
          {copy.imageDelivery}: <code>{mapAssetBase.replace(/^[a-z]+:\/\//i, '')}</code>
        </p>
        <p>
          {copy.licenseLabel}: {license(aerial.license)}
        </p>
        <p className="credit-links">
          <ExternalLink href={aerial.sourceUrl}>{copy.citedSource}</ExternalLink>{' '}
          <ExternalLink href={aerial.referenceImplementation}>{copy.attributionReference}</ExternalLink>{' '}
          <ExternalLink href={aerial.licenseUrl}>{copy.licenseLabel}</ExternalLink>
        </p>
      </section>
      <p>{copy.unofficialNotice}</p>
    </div>
  );
}
