// Outside hosts named by the packaged data. Build constants; the external-link
// allow-list must carry the same names.

export const mapAssetHost = "maps.halvane.example";
/** Every artwork URL lies under this base. */
export const mapAssetBase = `https://${mapAssetHost}/maps/`;
export const wikiJaHost = "ja.wiki.halvane.example";
export const wikiEnHost = "en.wiki.halvane.example";
export const merrowdexHost = "merrowdex.halvane.example";
export const artworkCodeHost = "code.halvane.example";
