// The packaged index as the build assembled it: one gzip file beside the app's scripts, the SHA-256 of its bytes and
// that of its text. The build writes the values in (vite.config.ts); under the development server and in tests there
// is no such file and the packaged index is assembled from the dataset files instead.

export interface BuiltIndexFile {
  /** The file's name, next to this module's script. */
  readonly file: string;
  /** SHA-256 of the file's text (unpacked), lower-case hexadecimal. */
  readonly sha256: string;
  /** SHA-256 of the gzip file's bytes, lower-case hexadecimal. */
  readonly gzipSha256: string;
}

export const builtIndex: BuiltIndexFile | null = null;
