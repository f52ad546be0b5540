import { describe, expect, it } from 'vitest';
import { serviceOrigins } from './serviceOrigins';

describe('serviceOrigins', () => {
  it('keeps bare origins of the configured services, with WebSocket twins for the Room server', () => {
    expect(
      serviceOrigins({
        web: ['https://data.example/index/revision.json?x=1', 'https://DATA.example:443/index.json', undefined, ''],
        sockets: ['https://room.example:8443/base', 'http://127.0.0.1:8787'],
        hosts: ['maps.example'],
      }),
    ).toEqual([
      'http://127.0.0.1:8787',
      'https://data.example',
      'https://maps.example',
      'https://room.example:8443',
      'ws://127.0.0.1:8787',
      'wss://room.example:8443',
    ]);
  });

  it('leaves out what is not an http(s) address', () => {
    expect(
      serviceOrigins({
        web: ['not a url', 'ftp://x.example/', 'javascript:alert(1)'],
        sockets: ['data:,x'],
        hosts: [],
      }),
    ).toEqual([]);
  });
});
