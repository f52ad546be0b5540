export function sourceFiles(dir: string): string[];
export function siblingPair(a: string, b: string): [string, string] | null;
export function folderEdges(root: string, files: readonly string[]): Map<string, Map<string, string>>;
export function fileEdges(root: string, files: readonly string[]): Map<string, Map<string, string>>;
export function cycles(edges: Map<string, Map<string, string>>): string[][];
