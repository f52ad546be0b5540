export function packagedIndexFromFiles(dir: string): unknown;
