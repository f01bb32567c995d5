// The full-size picture of a message, with zoom (buttons and Ctrl+wheel) and panning.

import { IconX, IconZoomIn, IconZoomOut } from '@tabler/icons-react';
import {
  useCallback,
  useEffect,
  useRef,
  useState,
  type CSSProperties,
  type MouseEvent as ReactMouseEvent,
  type ReactNode,
} from 'react';
import { COLOR, FONT_SIZE, useHover } from '../../ui';
import { ModalSheet } from '../../foundation/overlay/ModalSheet';
import { ProxiedImage } from './ProxiedImage';
import { panKept, viewerSource, wheelZoom, zoomIn, zoomLabel, zoomOut } from './viewerZoom';

export interface ImageViewerProps {
  url: string | null;
  serverUrl: string;
  onClose: () => void;
  /** Show `url` as it is, without the image proxy. */
  raw?: boolean;
}

interface Drag {
  startX: number;
  startY: number;
  panX: number;
  panY: number;
}

const ORIGIN = { x: 0, y: 0 };

export function ImageViewer({ url, serverUrl, onClose, raw = false }: ImageViewerProps) {
  const [zoom, setZoom] = useState(1);
  const [pan, setPan] = useState(ORIGIN);
  const [drag, setDrag] = useState<Drag | null>(null);
  const [area, setArea] = useState<HTMLDivElement | null>(null);

  // A new picture starts unzoomed and centred.
  const [shownUrl, setShownUrl] = useState(url);
  if (shownUrl !== url) {
    setShownUrl(url);
    setZoom(1);
    setPan(ORIGIN);
    setDrag(null);
  }

  const applyZoom = useCallback((next: number) => {
    setZoom(next);
    if (!panKept(next)) setPan(ORIGIN);
  }, []);

  // React's wheel listeners are passive; this one must stop the page from scrolling.
  const zoomRef = useRef(zoom);
  zoomRef.current = zoom;
  useEffect(() => {
    if (!area) return undefined;
    const onWheel = (event: WheelEvent) => {
      if (!event.ctrlKey) return;
      event.preventDefault();
      applyZoom(wheelZoom(zoomRef.current, event.deltaY));
    };
    area.addEventListener('wheel', onWheel, { passive: false });
    return () => area.removeEventListener('wheel', onWheel);
  }, [area, applyZoom]);

  useEffect(() => {
    if (!drag) return undefined;
    const onMove = (event: MouseEvent) =>
      setPan({ x: drag.panX + event.clientX - drag.startX, y: drag.panY + event.clientY - drag.startY });
    const onUp = () => setDrag(null);
    window.addEventListener('mousemove', onMove);
    window.addEventListener('mouseup', onUp);
    return () => {
      window.removeEventListener('mousemove', onMove);
      window.removeEventListener('mouseup', onUp);
    };
  }, [drag]);

  const startDrag = (event: ReactMouseEvent) => {
    if (!panKept(zoom) || event.button !== 0) return;
    event.preventDefault();
    setDrag({ startX: event.clientX, startY: event.clientY, panX: pan.x, panY: pan.y });
  };

  const source = viewerSource(url, raw);
  const pointer = drag ? 'grabbing' : panKept(zoom) ? 'grab' : 'zoom-out';
  const imageStyle: CSSProperties = {
    maxWidth: '100%',
    maxHeight: '100%',
    objectFit: 'contain',
    borderRadius: 8,
    transform: `translate(${pan.x}px, ${pan.y}px) scale(${zoom})`,
    transformOrigin: 'center center',
    transition: drag ? 'none' : 'transform 0.08s ease-out',
    cursor: pointer,
    pointerEvents: zoom === 1 ? 'auto' : 'none',
    userSelect: 'none',
  };
  const closeAtFullSize = () => {
    if (zoom === 1) onClose();
  };

  return (
    <ModalSheet open={url !== null} onDismiss={onClose} height={0.92} label="Image viewer">
      <div style={{ display: 'flex', alignItems: 'center', gap: 8, fontSize: FONT_SIZE[3] }}>
        <ToolbarButton label="Zoom out" onPress={() => applyZoom(zoomOut(zoom))}>
          <IconZoomOut size={18} />
        </ToolbarButton>
        <ToolbarButton
          title="Click to reset zoom"
          onPress={() => {
            setZoom(1);
            setPan(ORIGIN);
          }}
        >
          <span data-zoom-level="" style={{ minWidth: 44, textAlign: 'center' }}>
            {zoomLabel(zoom)}
          </span>
        </ToolbarButton>
        <ToolbarButton label="Zoom in" onPress={() => applyZoom(zoomIn(zoom))}>
          <IconZoomIn size={18} />
        </ToolbarButton>
        <span style={{ color: COLOR.muted, fontSize: FONT_SIZE[2] }}>Ctrl + scroll to zoom</span>
        <span style={{ flex: 1 }} />
        <ToolbarButton label="Close" onPress={onClose}>
          <IconX size={18} />
        </ToolbarButton>
      </div>
      <div
        ref={setArea}
        data-viewer-area=""
        onMouseDown={startDrag}
        style={{
          flex: 1,
          minHeight: 0,
          overflow: 'hidden',
          display: 'flex',
          alignItems: 'center',
          justifyContent: 'center',
          cursor: pointer,
        }}
      >
        {source?.kind === 'direct' && (
          <img src={source.src} alt="" draggable={false} onClick={closeAtFullSize} style={imageStyle} />
        )}
        {source?.kind === 'proxied' && (
          <ProxiedImage serverUrl={serverUrl} imageUrl={source.imageUrl} onClick={closeAtFullSize} style={imageStyle} />
        )}
      </div>
    </ModalSheet>
  );
}

interface ToolbarButtonProps {
  /** The accessible name, for buttons that show only an icon. */
  label?: string;
  title?: string;
  onPress: () => void;
  children: ReactNode;
}

function ToolbarButton({ label, title, onPress, children }: ToolbarButtonProps) {
  const [hovered, hover] = useHover();
  return (
    <button
      type="button"
      aria-label={label}
      title={title}
      onClick={onPress}
      {...hover}
      style={{
        display: 'inline-flex',
        alignItems: 'center',
        justifyContent: 'center',
        minWidth: 32,
        height: 32,
        padding: '0 6px',
        border: 'none',
        borderRadius: 6,
        cursor: 'pointer',
        color: 'inherit',
        font: 'inherit',
        background: hovered ? COLOR.raisedHover : 'transparent',
      }}
    >
      {children}
    </button>
  );
}
