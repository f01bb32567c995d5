// Where the client may load a picture or a video of a message from. Files of the chat server's
// upload store are fetched from that server with the session token; everything else is fetched
// by the chat server's image proxy, so that no other host sees the user's address or requests,
// and no other host ever receives the token.

/** The upload store's folder, below the server's base path. */
export const UPLOAD_STORE_FOLDER = '/uploads/media/';

function parse(text: string): URL | null {
  try {
    return new URL(text);
  } catch {
    return null;
  }
}

/** True for an absolute http or https address. */
export function isHttpUrl(text: string): boolean {
  const url = parse(text);
  return url !== null && (url.protocol === 'http:' || url.protocol === 'https:');
}

/** The path of the image proxy's answer for an outside image, relative to the server URL. */
export function proxyImagePath(imageUrl: string): string {
  return `/proxy-image?url=${encodeURIComponent(imageUrl)}`;
}

/**
 * The image proxy's address for an outside image. It carries no credentials: the proxy is
 * fetched with the session token in the Authorization header (see `fetchProxiedImage`).
 */
export function proxyImageUrl(serverUrl: string, imageUrl: string): string {
  return `${serverUrl}${proxyImagePath(imageUrl)}`;
}

/**
 * The path (relative to the server URL, query kept) of a file in the server's upload store, or
 * null when the address is anything else. Both addresses are parsed: the file must have the
 * server's scheme, host and port, no user information, and a path inside the upload folder
 * below the server's own base path. A text that merely starts like the server URL (another port,
 * a longer host name, user information) is an outside address.
 */
export function uploadStorePath(serverUrl: string, src: string): string | null {
  const server = parse(serverUrl);
  const file = parse(src);
  if (!server || !file) return null;
  if (file.protocol !== 'http:' && file.protocol !== 'https:') return null;
  if (file.origin !== server.origin || file.username !== '' || file.password !== '') return null;
  const base = server.pathname.replace(/\/+$/, '');
  const folder = `${base}${UPLOAD_STORE_FOLDER}`;
  if (!file.pathname.startsWith(folder) || file.pathname.length === folder.length) return null;
  return `${file.pathname.slice(base.length)}${file.search}`;
}

/**
 * An address a custom emoji's image may be drawn from: the path resolved as a URL below the
 * server URL (its base path kept), accepted only when the result has the server's own origin and
 * no user information; else null. The path is never joined to the server address as text, so
 * "@host", ".host" or "//host" cannot turn into another host.
 */
export function serverAssetUrl(serverUrl: string, assetPath: string): string | null {
  const server = parse(serverUrl);
  if (!server || !assetPath.startsWith('/')) return null;
  if (server.protocol !== 'http:' && server.protocol !== 'https:') return null;
  const base = new URL(server.href.endsWith('/') ? server.href : `${server.href}/`);
  base.search = '';
  base.hash = '';
  let asset: URL;
  try {
    asset = new URL(assetPath.replace(/^\/+/, ''), base);
  } catch {
    return null;
  }
  return asset.origin === server.origin && asset.username === '' && asset.password === '' ? asset.href : null;
}
