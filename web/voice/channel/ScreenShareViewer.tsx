// A screen share shown large over the voice channel view, with fullscreen for another's share;
// the desktop window follows the page's fullscreen.
import { IconMaximize, IconMinimize } from '@tabler/icons-react';
import { useEffect, useRef, useState } from 'react';
import { setWindowFullscreen } from '../../foundation/host/frameworkCommands';
import { isDesktopHost } from '../../foundation/host/hostBridge';
import { PLAIN, SHADE } from '../../ui';

export interface ScreenShareViewerProps {
  label: string;
  stream: MediaStream;
  isOwn: boolean;
  onClose(): void;
}

const followInHost = (value: boolean) => {
  if (isDesktopHost) setWindowFullscreen(value).catch(() => undefined);
};

const roundButton = {
  width: 36,
  height: 36,
  borderRadius: '50%',
  border: 'none',
  background: SHADE.label,
  color: PLAIN.white,
  cursor: 'pointer',
  display: 'inline-flex',
  alignItems: 'center',
  justifyContent: 'center',
} as const;

export function ScreenShareViewer({ label, stream, isOwn, onClose }: ScreenShareViewerProps) {
  const layer = useRef<HTMLDivElement>(null);
  const video = useRef<HTMLVideoElement>(null);
  const [fullscreen, setFullscreen] = useState(false);

  useEffect(() => {
    const element = video.current;
    if (!element) return;
    element.srcObject = stream;
    element.play().catch(() => undefined);
  }, [stream]);

  useEffect(() => {
    const onChange = () => {
      const isOurs = document.fullscreenElement !== null && document.fullscreenElement === layer.current;
      setFullscreen(isOurs);
      followInHost(isOurs);
    };
    document.addEventListener('fullscreenchange', onChange);
    const current = layer.current;
    return () => {
      document.removeEventListener('fullscreenchange', onChange);
      // Leaving the view (closed, or the share gone) ends its fullscreen too.
      if (current !== null && document.fullscreenElement === current) {
        document.exitFullscreen?.().catch(() => undefined);
        followInHost(false);
      }
    };
  }, []);

  const toggleFullscreen = () => {
    if (document.fullscreenElement === layer.current) document.exitFullscreen?.().catch(() => undefined);
    else layer.current?.requestFullscreen?.().catch(() => undefined);
  };

  return (
    <div ref={layer} data-share-viewer={label} style={{ position: 'absolute', inset: 0, zIndex: 5, background: PLAIN.black }}>
      <video ref={video} muted playsInline style={{ width: '100%', height: '100%', objectFit: 'contain' }} />
      <div style={{ position: 'absolute', top: 16, right: 16, display: 'flex', gap: 8 }}>
        {!isOwn && (
          <button
            type="button"
            title={fullscreen ? 'Exit fullscreen' : 'Fullscreen'}
            aria-label={fullscreen ? 'Exit fullscreen' : 'Fullscreen'}
            onClick={toggleFullscreen}
            style={roundButton}
          >
            {fullscreen ? <IconMinimize size={16} /> : <IconMaximize size={16} />}
          </button>
        )}
        <button type="button" aria-label="Close" onClick={onClose} style={roundButton}>
          ✕
        </button>
      </div>
      <div
        style={{
          position: 'absolute',
          left: 0,
          right: 0,
          bottom: 0,
          padding: '8px 16px',
          background: SHADE.label,
          color: PLAIN.white,
          fontSize: 13,
        }}
      >
        {label} is sharing their screen
      </div>
    </div>
  );
}
