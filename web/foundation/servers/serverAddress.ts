// Turns an address the user typed into the URL a saved server is kept under: plain http only for
// the user's own machine and private networks, https for everything else, no trailing "/".
import { isLocalOrPrivateHost, upgradeToHttps } from '../addressRules';

export const INVALID_SERVER_ADDRESS = 'Invalid server address.';

const WEB_SCHEME = /^(https?):\/\//i;

function hostNameOf(text: string): string {
  try {
    return new URL(text).hostname;
  } catch {
    return '';
  }
}

function parses(text: string): boolean {
  try {
    new URL(text);
    return true;
  } catch {
    return false;
  }
}

/** The normalised server URL, or null when the result would not be a URL. */
export function normalizeServerAddress(typed: string): string | null {
  const text = typed.trim();
  let url: string;
  const scheme = WEB_SCHEME.exec(text);
  if (scheme) {
    // The address rules test the scheme as written; "HTTP://" must not slip past them.
    url = upgradeToHttps(scheme[1]!.toLowerCase() + text.slice(scheme[1]!.length));
  } else {
    const local = isLocalOrPrivateHost(hostNameOf(`https://${text}`));
    url = `${local ? 'http' : 'https'}://${text}`;
  }
  if (url.endsWith('/')) url = url.slice(0, -1);
  return parses(url) ? url : null;
}
