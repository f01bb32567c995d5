// An outside picture, fetched by the chat server's image proxy with the session token in the
// Authorization header (never in the address). Addresses other than absolute http(s) are not
// loaded at all. An image the proxy cannot deliver shows as the image element's broken state.

import { useCallback, type CSSProperties } from 'react';
import { isHttpUrl } from './mediaAddress';
import { proxiedImageKey, proxiedImages } from './mediaCaches';
import { fetchProxiedImage } from './mediaFetch';
import { useCachedObjectUrl } from './useCachedObjectUrl';

export interface ProxiedImageProps {
  serverUrl: string;
  imageUrl: string;
  alt?: string;
  style?: CSSProperties;
  onClick?: () => void;
}

export function ProxiedImage({ serverUrl, imageUrl, alt = '', style, onClick }: ProxiedImageProps) {
  const allowed = isHttpUrl(imageUrl);
  const load = useCallback(
    (signal: AbortSignal) => fetchProxiedImage(serverUrl, imageUrl, signal),
    [serverUrl, imageUrl],
  );
  const { url, failed } = useCachedObjectUrl(proxiedImages, allowed ? proxiedImageKey(serverUrl, imageUrl) : null, load);
  if (failed) {
    // A source that is no picture puts the element in its broken state; an empty alternative
    // text would hide that state.
    return <img src={BROKEN_IMAGE_SOURCE} alt={alt || undefined} onClick={onClick} style={style} data-proxied-image={imageUrl} data-broken="" />;
  }
  return <img src={url ?? undefined} alt={alt} onClick={onClick} style={style} data-proxied-image={imageUrl} />;
}

/** An empty text: no picture, and nothing is requested for it. */
export const BROKEN_IMAGE_SOURCE = 'data:,';
