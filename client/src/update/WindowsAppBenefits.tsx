// What the Windows program adds over the browser version.
import { pairFor } from '../text/textPairs';
import { UpdateText } from './updateText';

export interface WindowsAppBenefitsProps {
  readonly language: string;
  /** One below the heading they sit under: 4 under the setup page's third-level heading, 3 in the dialog. */
  readonly headingLevel?: 3 | 4;
}

export function WindowsAppBenefits({ language, headingLevel = 4 }: WindowsAppBenefitsProps) {
  const text = pairFor(UpdateText, language);
  const Heading = headingLevel === 3 ? 'h3' : 'h4';
  return (
    <div className="windows-integration-benefits">
      <p>{text.benefitsIntro}</p>
      <Heading>{text.taskPinsTitle}</Heading>
      <p>{text.taskPinsBody}</p>
      <Heading>{text.positionTitle}</Heading>
      <p>{text.positionBody}</p>
    </div>
  );
}
