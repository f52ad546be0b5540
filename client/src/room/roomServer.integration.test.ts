// @vitest-environment node
// Two real RoomClients against the built local Room server on a loopback port.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { createRoomRequest, fetchInvitePreview } from './protocol';
import { RoomClient, type RoomConnectionStatus, type RoomSocketFactory } from './roomClient';
import type { RoomJoinIntent, RoomState } from './types';

const repoRoot = resolve(fileURLToPath(new URL('.', import.meta.url)), '../../..');
const buildDir = process.env.HALVANE_BUILD_DIR ?? join(repoRoot, 'build', 'ci');
const serverPath = join(buildDir, 'stand-ins', 'room-server', 'halvane-room-server');

// Node 20 has no global WebSocket unless flagged; jsdom ships a standards-following one.
// jsdom has no type declarations here, so it is loaded untyped.
function socketImplementation(): RoomSocketFactory {
  if (typeof WebSocket === 'function') return WebSocket as unknown as RoomSocketFactory;
  const { JSDOM } = createRequire(import.meta.url)('jsdom') as {
    JSDOM: new (html: string, options: { url: string }) => { window: { WebSocket: unknown } };
  };
  return new JSDOM('', { url: 'http://127.0.0.1/' }).window.WebSocket as RoomSocketFactory;
}
const SocketImpl = socketImplementation();

let server: ChildProcess | null = null;
let baseUrl = '';

beforeAll(async () => {
  if (!existsSync(serverPath)) {
    throw new Error(
      `Room server binary missing at ${serverPath}; build it first (cmake --build <dir> --target halvane-room-server)`,
    );
  }
  const child = spawn(serverPath, ['--port', '0', '--test-controls'], { stdio: ['ignore', 'pipe', 'pipe'] });
  server = child;
  const port = await new Promise<number>((done, fail) => {
    const lines = createInterface({ input: child.stdout });
    lines.once('line', (line) => done(Number(line.trim())));
    child.once('exit', (code) => fail(new Error(`Room server exited early with code ${code}`)));
  });
  baseUrl = `http://127.0.0.1:${port}`;
});

afterAll(() => {
  server?.kill('SIGTERM');
});

async function waitFor(what: string, check: () => boolean, timeoutMs = 8_000): Promise<void> {
  const start = Date.now();
  while (!check()) {
    if (Date.now() - start > timeoutMs) throw new Error(`timed out waiting for ${what}`);
    await new Promise((done) => setTimeout(done, 20));
  }
}

function member(name: string, roomId: string, access: RoomJoinIntent['access']) {
  const seen: { state: RoomState | null; statuses: RoomConnectionStatus[]; errors: string[] } = {
    state: null,
    statuses: [],
    errors: [],
  };
  const intent: RoomJoinIntent = {
    roomId,
    access,
    clientId: `client-${name}`,
    sessionId: `session-${name}-${Date.now()}`,
    displayName: name,
    color: '#336699',
    language: 'en',
    mode: 'pve',
    platform: 'browser',
  };
  const client = new RoomClient(
    intent,
    {
      onState: (state) => {
        seen.state = state;
      },
      onStatus: (status) => seen.statuses.push(status),
      onError: (message) => seen.errors.push(message),
    },
    baseUrl,
    { WebSocket: SocketImpl },
  );
  return { client, seen };
}

describe('RoomClient against the local Room server', () => {
  it(
    'two members see each other’s pins and chat, and a dropped member rejoins with the same id',
    { timeout: 30_000 },
    async () => {
      const created = await createRoomRequest(
        {
          name: 'Integration raid',
          mapId: 'customs',
          mode: 'pve',
          language: 'en',
          maxParticipants: 5,
          isPublic: false,
          mapDataRevision: 'm1',
          taskDataRevision: 't1',
        },
        baseUrl,
      );
      const roomId = created.metadata.roomId;
      const preview = await fetchInvitePreview(
        `http://halvane.example/?room=${created.inviteCode.toLowerCase()}`,
        baseUrl,
      );
      expect(preview.preview.roomId).toBe(roomId);

      const ann = member('Ann', roomId.toLowerCase(), { kind: 'invite', inviteCode: created.inviteCode });
      const bob = member('Bob', roomId, preview.access);
      ann.client.connect();
      await waitFor('Ann to join', () => ann.seen.statuses.at(-1) === 'connected');
      bob.client.connect();
      await waitFor('Bob to join', () => bob.seen.statuses.at(-1) === 'connected');
      await waitFor('Ann to see Bob', () => ann.seen.state?.members.length === 2);
      expect(ann.seen.state?.members.map((m) => [m.displayName, m.isLeader])).toEqual([
        ['Ann', true],
        ['Bob', false],
      ]);

      const opId = ann.client.createPin({
        pinId: 'room-pin-1',
        mapId: 'customs',
        type: 'enemy',
        coordinate: { x: 40, y: 60, z: 0 },
        memo: '',
        createdAt: new Date().toISOString(),
      });
      expect(opId).toMatch(/^pin-/);
      expect(bob.client.sendChat('contact north', undefined, 'warning')).toBe(true);
      await waitFor(
        'Bob to see the pin',
        () => bob.seen.state?.manualPins.some((p) => p.pinId === 'room-pin-1') ?? false,
      );
      await waitFor('Ann to see the chat', () => ann.seen.state?.chat.some((c) => c.text === 'contact north') ?? false);
      const pin = bob.seen.state!.manualPins.find((p) => p.pinId === 'room-pin-1')!;
      expect(pin.ownerMemberId).toBe(ann.client.currentMemberId);
      const chat = ann.seen.state!.chat.find((c) => c.text === 'contact north')!;
      expect(chat).toMatchObject({
        memberId: bob.client.currentMemberId,
        authorName: 'Bob',
        sound: 'warning',
        kind: 'user',
      });

      // The server drops every socket of the Room; both reconnect and keep their member ids.
      const bobId = bob.client.currentMemberId;
      const annId = ann.client.currentMemberId;
      const response = await fetch(`${baseUrl}/test/rooms/${roomId}/drop`, { method: 'POST' });
      expect(response.status).toBe(200);
      await waitFor('Bob to notice the drop', () => bob.seen.statuses.includes('reconnecting'));
      const connectedBefore = bob.seen.statuses.lastIndexOf('reconnecting');
      await waitFor('Bob to rejoin', () => bob.seen.statuses.lastIndexOf('connected') > connectedBefore);
      await waitFor(
        'both members connected again',
        () => (ann.seen.state?.members ?? []).filter((m) => m.isConnected).length === 2,
      );
      expect(bob.client.currentMemberId).toBe(bobId);
      expect(ann.client.currentMemberId).toBe(annId);
      expect(bob.seen.state?.manualPins.map((p) => p.pinId)).toEqual(['room-pin-1']);
      // An abrupt drop may surface as a socket error event before the close; nothing else may fail.
      expect(bob.seen.errors.filter((e) => e !== 'Room connection error')).toEqual([]);

      ann.client.stop();
      bob.client.stop();
    },
  );
});
