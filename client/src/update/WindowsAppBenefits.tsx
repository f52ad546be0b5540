// What the Windows program adds over the browser version.

export interface WindowsAppBenefitsProps {
  readonly language: string;
  /** One below the heading they sit under: 4 under the setup page's third-level heading, 3 in the dialog. */
  readonly headingLevel?: 3 | 4;
}

export function WindowsAppBenefits({ language, headingLevel = 4 }: WindowsAppBenefitsProps) {
  const ja = language === 'ja';
  const Heading = headingLevel === 3 ? 'h3' : 'h4';
  return (
    <div className="windows-integration-benefits">
      <p>
        {ja
          ? 'Windowsアプリを入れると、プレイ中の手入力を減らして仲間との相談に集中できます。'
          : 'With the Windows app, spend less time entering information and more time coordinating with teammates.'}
      </p>
      <Heading>{ja ? 'タスクのピンを自動で立てられます' : 'Place task pins automatically'}</Heading>
      <p>
        {ja
          ? 'ゲームのログから進行中のタスクを読み込み、マップにピンを自動で立てることができるようになります。次に行きたい場所を仲間と相談しやすくなります。'
          : 'Read your in-progress tasks from EFT logs and automatically place their pins on the map, making it easier to plan your next stop together.'}
      </p>
      <Heading>{ja ? '現在位置と向きを、すぐに共有できます' : 'Quickly share your position and direction'}</Heading>
      <p>
        {ja
          ? 'ゲーム内でスクリーンショットを撮ると、その時の位置と向きを仲間のマップにも表示できるようになります。「今どこ？」を手入力せずに伝えられます。'
          : 'Take an in-game screenshot to show your position and direction at that moment on your teammates’ maps, without typing out where you are.'}
      </p>
    </div>
  );
}
