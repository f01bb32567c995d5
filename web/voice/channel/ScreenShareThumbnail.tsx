// A still picture of a screen share, refreshed every two minutes; pressing it shows the share large.
import { IconMaximize } from '@tabler/icons-react';
import { useEffect, useRef, useState } from 'react';
import { PLAIN, SHADE } from '../../ui';

export const THUMB_WIDTH = 200;
export const THUMB_HEIGHT = 112;
const FIRST_SNAPSHOT_MS = 800;
const SNAPSHOT_EVERY_MS = 120_000;
/** Until a first still is taken, how often the video is looked at again for a frame. */
const FIRST_FRAME_RETRY_MS = 500;

export interface ScreenShareThumbnailProps {
  label: string;
  stream: MediaStream;
  isOwn: boolean;
  onExpand(): void;
}

export function ScreenShareThumbnail({ label, stream, isOwn, onExpand }: ScreenShareThumbnailProps) {
  const video = useRef<HTMLVideoElement>(null);
  const [picture, setPicture] = useState<string | null>(null);

  useEffect(() => {
    const element = video.current;
    if (!element) return undefined;
    element.srcObject = stream;
    element.play().catch(() => undefined);
    /** Takes a still of the current frame; false when the video has none yet. */
    const snapshot = (): boolean => {
      if (element.readyState < 2 || element.videoWidth <= 0) return false;
      const canvas = document.createElement('canvas');
      canvas.width = THUMB_WIDTH;
      canvas.height = THUMB_HEIGHT;
      const context = canvas.getContext('2d');
      if (!context) return false;
      context.drawImage(element, 0, 0, THUMB_WIDTH, THUMB_HEIGHT);
      setPicture(canvas.toDataURL('image/jpeg', 0.75));
      return true;
    };
    // A share whose first frame comes later than the first still (a slow link, a busy machine)
    // would say "Loading…" until the two-minute refresh: the first still waits for that frame.
    let first: ReturnType<typeof setTimeout> | undefined;
    const firstStill = () => {
      first = snapshot() ? undefined : setTimeout(firstStill, FIRST_FRAME_RETRY_MS);
    };
    first = setTimeout(firstStill, FIRST_SNAPSHOT_MS);
    const every = setInterval(snapshot, SNAPSHOT_EVERY_MS);
    return () => {
      clearTimeout(first);
      clearInterval(every);
      element.pause();
      element.srcObject = null;
    };
  }, [stream]);

  return (
    <button
      type="button"
      data-share-tile={label}
      title={isOwn ? 'Click to view larger' : 'Click to view fullscreen'}
      onClick={onExpand}
      style={{
        position: 'relative',
        width: THUMB_WIDTH,
        height: THUMB_HEIGHT,
        borderRadius: 8,
        border: `2px solid ${SHADE.frame}`,
        background: PLAIN.black,
        padding: 0,
        overflow: 'hidden',
        cursor: 'pointer',
      }}
    >
      <video ref={video} muted playsInline style={{ display: 'none' }} />
      {picture ? (
        <img src={picture} alt="" style={{ width: '100%', height: '100%', objectFit: 'cover' }} />
      ) : (
        <span style={{ color: SHADE.faintText, fontSize: 12 }}>Loading…</span>
      )}
      <span
        style={{
          position: 'absolute',
          left: 6,
          right: 6,
          bottom: 6,
          display: 'flex',
          justifyContent: 'space-between',
          alignItems: 'center',
          color: PLAIN.white,
        }}
      >
        <span
          style={{
            maxWidth: 150,
            overflow: 'hidden',
            textOverflow: 'ellipsis',
            whiteSpace: 'nowrap',
            fontSize: 11,
            background: SHADE.label,
            borderRadius: 4,
            padding: '1px 6px',
          }}
        >
          {label}
        </span>
        <IconMaximize size={13} />
      </span>
    </button>
  );
}
