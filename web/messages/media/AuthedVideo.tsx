// A video from the chat server's upload store: streamed with the session token into memory,
// with its progress shown, then played from an object URL.

import { useCallback, useMemo } from 'react';
import { authedFetch } from '../../foundation/session/apiClient';
import { COLOR, FONT_SIZE } from '../../ui';
import { MEDIA_MAX_HEIGHT } from './AuthedImage';
import { uploadStorePath } from './mediaAddress';
import { MAX_BUFFERED_VIDEO_BYTES, uploadVideos } from './mediaCaches';
import { readVideoBody } from './mediaFetch';
import { useCachedObjectUrl } from './useCachedObjectUrl';

export interface AuthedVideoProps {
  src: string;
  serverUrl: string;
}

/** The placeholder's text for a progress in per cent. */
export function videoLoadingText(progress: number): string {
  return progress > 0 ? `Loading video… ${progress}%` : 'Loading video…';
}

export function AuthedVideo({ src, serverUrl }: AuthedVideoProps) {
  const path = useMemo(() => uploadStorePath(serverUrl, src), [serverUrl, src]);
  const load = useCallback(
    async (signal: AbortSignal, onProgress: (percent: number) => void) => {
      if (path === null) return null;
      const response = await authedFetch(serverUrl, path, { signal });
      return readVideoBody(response, {
        maxBytes: MAX_BUFFERED_VIDEO_BYTES,
        onProgress,
        isCancelled: () => signal.aborted,
      });
    },
    [serverUrl, path],
  );
  const { url, progress } = useCachedObjectUrl(uploadVideos, path === null ? null : src, load);

  if (url === null) {
    return (
      <div
        data-media-placeholder=""
        style={{
          width: '100%',
          maxWidth: 480,
          height: 60,
          borderRadius: 8,
          background: COLOR.faint,
          display: 'flex',
          alignItems: 'center',
          justifyContent: 'center',
          gap: 6,
          color: COLOR.grey,
          fontSize: FONT_SIZE[2],
        }}
      >
        <span aria-hidden="true">▶</span>
        <span>{videoLoadingText(progress)}</span>
      </div>
    );
  }
  return (
    <video
      src={url}
      controls
      style={{ display: 'block', maxWidth: '100%', maxHeight: MEDIA_MAX_HEIGHT, borderRadius: 8 }}
    />
  );
}
