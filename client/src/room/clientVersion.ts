// The version sent in "client.hello"; the same text as the application version.
export const clientVersion = '0.1.9';
