// A picture from the chat server's upload store, fetched with the session token.

import { useCallback, useMemo, type CSSProperties } from 'react';
import { COLOR, FONT_SIZE } from '../../ui';
import { uploadStorePath } from './mediaAddress';
import { uploadImages } from './mediaCaches';
import { fetchServerBlob } from './mediaFetch';
import { useCachedObjectUrl } from './useCachedObjectUrl';

export interface AuthedImageProps {
  src: string;
  serverUrl: string;
  style?: CSSProperties;
  /** Called with the object URL of the loaded picture. */
  onClick?: (objectUrl: string) => void;
  alt?: string;
}

export const MEDIA_MAX_HEIGHT = 300;

export function AuthedImage({ src, serverUrl, style, onClick, alt = '' }: AuthedImageProps) {
  // Anything but a file of this very server is never sent the token.
  const path = useMemo(() => uploadStorePath(serverUrl, src), [serverUrl, src]);
  const load = useCallback(
    (signal: AbortSignal) => (path === null ? Promise.resolve(null) : fetchServerBlob(serverUrl, path, signal)),
    [serverUrl, path],
  );
  const { url } = useCachedObjectUrl(uploadImages, path === null ? null : src, load);

  if (url === null) return <LoadingBox />;
  return (
    <img
      src={url}
      alt={alt}
      onClick={onClick ? () => onClick(url) : undefined}
      style={{
        display: 'block',
        maxWidth: '100%',
        maxHeight: MEDIA_MAX_HEIGHT,
        borderRadius: 8,
        objectFit: 'contain',
        cursor: onClick ? 'zoom-in' : undefined,
        ...style,
      }}
    />
  );
}

function LoadingBox() {
  return (
    <div
      data-media-placeholder=""
      style={{
        width: 200,
        height: 80,
        borderRadius: 8,
        background: COLOR.faint,
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'center',
        color: COLOR.grey,
        fontSize: FONT_SIZE[2],
      }}
    >
      Loading…
    </div>
  );
}
