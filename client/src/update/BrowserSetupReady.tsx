// The browser's last setup page: ready for Rooms, with the Windows program offered.
import { WindowsAppBenefits } from './WindowsAppBenefits';
import { WindowsAppDownload } from './WindowsAppDownload';

export function BrowserSetupReady({ language }: { readonly language: string }) {
  const ja = language === 'ja';
  return (
    <div className="setup-browser-ready">
      <h3>{ja ? '仲間と同じマップで相談できます' : 'Plan together on the same map'}</h3>
      <p>
        {ja
          ? 'JOIN ROOMからルームを作る・探すか、友人の招待リンクで参加しましょう。行きたいタスク、敵や注意する場所をピンとチャットで伝えられます。'
          : 'Use JOIN ROOM to create or find a room, or join through a friend’s invite. Share tasks, enemies and places to watch with pins and chat.'}
      </p>
      <section className="setup-windows-benefits" aria-label={ja ? 'Windowsアプリでできること' : 'What the Windows app adds'}>
        <h3>{ja ? '手入力を減らすなら、Windowsアプリ' : 'Less manual input with the Windows app'}</h3>
        <WindowsAppBenefits language={language} />
        <WindowsAppDownload platform="browser" language={language} placement="setup" />
        <p>{ja ? 'Windows版アプリはMicrosoft Storeからのインストールがおすすめです。' : 'We recommend installing the Windows app from Microsoft Store.'}</p>
        <p className="section-help">
          {ja
            ? 'ブラウザ版でも、このまま無料でRoomに参加できます。自動連携はアプリでフォルダーとキャラクターを設定すると利用できます。'
            : 'You can still join a Room for free in your browser. Automatic integration is available after choosing folders and a Character in the app.'}
        </p>
      </section>
    </div>
  );
}
