// Addresses inside Markdown. Links and images keep their address only when it is relative or uses
// a harmless protocol; only web links can be opened, and only absolute web images are shown
// (through the image proxy): a relative or protocol-relative picture would otherwise load from
// wherever the page happens to resolve it.

import { isHttpUrl } from '../media/mediaAddress';

const SAFE_PROTOCOL = /^(?:https?|ircs?|mailto|xmpp)$/i;

/** The address unchanged when relative or of a safe protocol; otherwise "". */
export function filterMarkdownAddress(url: string): string {
  const colon = url.indexOf(':');
  const questionMark = url.indexOf('?');
  const numberSign = url.indexOf('#');
  const slash = url.indexOf('/');
  const relative =
    colon === -1 ||
    (slash !== -1 && colon > slash) ||
    (questionMark !== -1 && colon > questionMark) ||
    (numberSign !== -1 && colon > numberSign);
  return relative || SAFE_PROTOCOL.test(url.slice(0, colon)) ? url : '';
}

/** A Markdown link may be pressed only when it is an absolute http(s) address. */
export function isOpenableLink(href: string | null | undefined): href is string {
  return typeof href === 'string' && isHttpUrl(href);
}

/** The address a Markdown image is fetched for, or null when it is not shown at all. */
export function markdownImageSource(src: string | null | undefined): string | null {
  return typeof src === 'string' && isHttpUrl(src) ? src : null;
}
