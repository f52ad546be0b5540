export interface GeneratedFile {
  /** Path relative to client/. */
  path: string;
  content: string;
}
export const SEED: number;
export const MAP_ASSET_BASE: string;
export const WIKI_JA_HOST: string;
export const WIKI_EN_HOST: string;
export const MERROWDEX_HOST: string;
export function sha256Hex(text: string): string;
export function generateDataFiles(): GeneratedFile[];
export function staleDataFiles(clientRoot: string, files?: GeneratedFile[]): string[];
