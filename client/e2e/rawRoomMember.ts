// A Room member that is no app: its own WebSocket, opened from a static page of the app's origin (the Room
// server takes loopback origins), speaking the protocol frame by frame as the test tells it. It sends what
// no honest client would and records every frame the server answers with.
import type { Browser, BrowserContext, Page } from 'playwright-core';

export interface RawFrame {
  readonly type: string;
  readonly payload: Record<string, unknown>;
}

export interface RawRoomMember {
  readonly context: BrowserContext;
  readonly page: Page;
  readonly memberId: string;
  /** Sends one text frame as it is. */
  sendText(text: string): Promise<void>;
  /** Sends one protocol frame with a fresh operation id; returns the id. */
  send(type: string, payload: unknown): Promise<string>;
  /** The next frame received after `since` frames whose type is one of `types`. */
  next(types: readonly string[], since: number): Promise<RawFrame>;
  /** How many frames have arrived so far. */
  received(): Promise<number>;
  close(): Promise<void>;
}

export const envelopeText = (type: string, payload: unknown, clientOpId?: string): string =>
  JSON.stringify({
    protocolMajor: 3,
    protocolMinor: 2,
    message: { type, payload, ...(clientOpId ? { clientOpId } : {}) },
  });

interface RawWindow {
  __raw: { socket: WebSocket; frames: RawFrame[]; opened: Promise<void> };
}

export interface RawRoomTarget {
  readonly roomId: string;
  readonly inviteCode: string;
  readonly mode: string;
}

async function rawPage(browser: Browser, appUrl: string): Promise<{ context: BrowserContext; page: Page }> {
  const context = await browser.newContext();
  const page = await context.newPage();
  // A page the app's own server serves: the browser lets a page it fetched from loopback reach the Room
  // server there, while a page the test made up counts as coming from outside.
  await page.goto(new URL('legal/terms.en.html', appUrl).href);
  return { context, page };
}

/** Creates a private Room over the HTTP API, as the app's create form would. */
export async function createRoomOverHttp(
  browser: Browser,
  appUrl: string,
  roomServerUrl: string,
  name: string,
  language: 'ja' | 'en' = 'en',
): Promise<RawRoomTarget> {
  const { context, page } = await rawPage(browser, appUrl);
  const created = await page.evaluate(
    async ({ url, name, language }) => {
      const response = await fetch(`${url}/rooms`, {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify({
          name,
          mapId: 'customs',
          mode: 'pvp',
          language,
          maxParticipants: 5,
          isPublic: false,
          mapDataRevision: 'm1',
          taskDataRevision: 't1',
        }),
      });
      return (await response.json()) as { inviteCode: string; metadata: { roomId: string; mode: string } };
    },
    { url: roomServerUrl, name, language },
  );
  await context.close();
  return { roomId: created.metadata.roomId, inviteCode: created.inviteCode, mode: created.metadata.mode };
}

export async function openRawRoomMember(
  browser: Browser,
  appUrl: string,
  roomServerUrl: string,
  join: RawRoomTarget & { displayName: string },
): Promise<RawRoomMember> {
  const { context, page } = await rawPage(browser, appUrl);
  const socketUrl = `${roomServerUrl.replace(/^http/, 'ws')}/rooms/${encodeURIComponent(join.roomId)}/ws`;
  await page.evaluate((url) => {
    const socket = new WebSocket(url);
    const frames: RawFrame[] = [];
    socket.onmessage = (event) => {
      const message = (JSON.parse(String(event.data)) as { message: RawFrame }).message;
      frames.push({ type: message.type, payload: message.payload });
    };
    const opened = new Promise<void>((done, fail) => {
      socket.onopen = () => done();
      socket.onclose = (event) => fail(new Error(`raw member socket closed: ${event.code} ${event.reason}`));
    });
    (window as unknown as RawWindow).__raw = { socket, frames, opened };
  }, socketUrl);
  await page.evaluate(() => (window as unknown as RawWindow).__raw.opened);

  let ops = 0;
  const sendText = (text: string) => page.evaluate((t) => (window as unknown as RawWindow).__raw.socket.send(t), text);
  const received = () => page.evaluate(() => (window as unknown as RawWindow).__raw.frames.length);
  const next = async (types: readonly string[], since: number): Promise<RawFrame> => {
    const handle = await page.waitForFunction(
      ({ types, since }) =>
        (window as unknown as RawWindow).__raw.frames.slice(since).find((frame) => types.includes(frame.type)) ?? null,
      { types: [...types], since },
      { timeout: 20_000 },
    );
    return (await handle.jsonValue()) as RawFrame;
  };
  const send = async (type: string, payload: unknown) => {
    const id = `raw-${++ops}`;
    await sendText(envelopeText(type, payload, id));
    return id;
  };

  await sendText(
    envelopeText('client.hello', {
      platform: 'browser',
      language: 'en',
      clientVersion: '0.1.9',
      features: ['state-patches'],
    }),
  );
  const before = await received();
  await send('room.join.intent', {
    roomId: join.roomId,
    access: { kind: 'invite', inviteCode: join.inviteCode },
    clientId: `raw-${join.displayName}`,
    sessionId: `session-raw-${join.displayName}`,
    displayName: join.displayName,
    color: '#d03030',
    language: 'en',
    mode: join.mode,
    platform: 'browser',
  });
  const accepted = await next(['room.join.accepted', 'room.error'], before);
  if (accepted.type !== 'room.join.accepted')
    throw new Error(`raw member not admitted: ${JSON.stringify(accepted.payload)}`);
  return {
    context,
    page,
    memberId: String(accepted.payload.memberId),
    sendText,
    send,
    next,
    received,
    close: () => context.close(),
  };
}
