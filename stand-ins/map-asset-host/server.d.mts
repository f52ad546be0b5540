export interface MapAssetHost {
  readonly port: number;
  readonly url: string;
  readonly stats: { requests: number; tiles: number; svgs: number };
  close(): Promise<void>;
}
export function startMapAssetHost(options?: { port?: number; host?: string; artworkDir?: string }): Promise<MapAssetHost>;
export function solidPng(size: number, rgb: [number, number, number]): Buffer;
export function floorColor(prefix: string): [number, number, number];
export function tileSizeFor(prefix: string): number;
