// The browser's last setup page: ready for Rooms, with the Windows program offered.
import { pairFor } from '../text/textPairs';
import { UpdateText } from './updateText';
import { WindowsAppBenefits } from './WindowsAppBenefits';
import { WindowsAppDownload } from './WindowsAppDownload';

export function BrowserSetupReady({ language }: { readonly language: string }) {
  const text = pairFor(UpdateText, language);
  return (
    <div className="setup-browser-ready">
      <h3>{text.readyTitle}</h3>
      <p>{text.readyBody}</p>
      <section className="setup-windows-benefits" aria-label={text.benefitsLabel}>
        <h3>{text.benefitsTitle}</h3>
        <WindowsAppBenefits language={language} />
        <WindowsAppDownload platform="browser" language={language} placement="setup" />
        <p>{text.storeRecommended}</p>
        <p className="section-help">{text.browserStillFree}</p>
      </section>
    </div>
  );
}
