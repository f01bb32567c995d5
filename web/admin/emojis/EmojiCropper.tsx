// Crops the picked picture to a square: the picture shown no larger than it is, a box the user
// moves and resizes over it, a live 64 x 64 preview, and the crop encoded as WebP on confirm.

import { useEffect, useLayoutEffect, useRef, useState, type MouseEvent as ReactMouseEvent } from 'react';
import { COLOR } from '../../ui';
import { BUTTON_STYLE } from '../common/AdminBits';
import { displayedSize, initialCrop, movedCrop, resizedCrop, sourceRect, type CropBox, type Size } from './cropGeometry';
import { canvasToWebp, cropCanvas } from './emojiPicture';
import { EMOJI_IMAGE_SIZE } from './emojiRules';

export const CROPPER_TEXTS = { preview: 'Preview', size: '64 × 64', confirm: 'Confirm crop', cancel: 'Cancel' } as const;

const FRAME = '#5865f2';
const HANDLE = 12;

interface Drag {
  kind: 'move' | 'resize';
  startX: number;
  startY: number;
  box: CropBox;
}

export interface EmojiCropperProps {
  file: File;
  onConfirm(picture: Blob): void;
  onCancel(): void;
}

export function EmojiCropper({ file, onConfirm, onCancel }: EmojiCropperProps) {
  const [source, setSource] = useState<string | null>(null);
  const [natural, setNatural] = useState<Size | null>(null);
  const [shown, setShown] = useState<Size | null>(null);
  const [box, setBox] = useState<CropBox | null>(null);
  const [drag, setDrag] = useState<Drag | null>(null);
  const container = useRef<HTMLDivElement>(null);
  const image = useRef<HTMLImageElement>(null);
  const preview = useRef<HTMLCanvasElement>(null);

  useEffect(() => {
    const url = URL.createObjectURL(file);
    setSource(url);
    setNatural(null);
    setShown(null);
    setBox(null);
    return () => URL.revokeObjectURL(url);
  }, [file]);

  const loaded = () => {
    const picture = image.current;
    if (!picture || picture.naturalWidth === 0 || picture.naturalHeight === 0) return;
    const size = { width: picture.naturalWidth, height: picture.naturalHeight };
    const fitted = displayedSize(size, container.current?.clientWidth ?? 0);
    setNatural(size);
    setShown(fitted);
    setBox(initialCrop(fitted));
  };

  useEffect(() => {
    if (!drag || !shown) return;
    const move = (event: MouseEvent) => {
      const dx = event.clientX - drag.startX;
      const dy = event.clientY - drag.startY;
      setBox(drag.kind === 'move' ? movedCrop(drag.box, dx, dy, shown) : resizedCrop(drag.box, dx, dy, shown));
    };
    const up = () => setDrag(null);
    window.addEventListener('mousemove', move);
    window.addEventListener('mouseup', up);
    return () => {
      window.removeEventListener('mousemove', move);
      window.removeEventListener('mouseup', up);
    };
  }, [drag, shown]);

  useLayoutEffect(() => {
    const canvas = preview.current;
    const picture = image.current;
    const context = canvas?.getContext('2d');
    if (!context || !picture || !box || !natural || !shown) return;
    const { sx, sy, sw, sh } = sourceRect(box, natural, shown);
    context.clearRect(0, 0, EMOJI_IMAGE_SIZE, EMOJI_IMAGE_SIZE);
    context.drawImage(picture, sx, sy, sw, sh, 0, 0, EMOJI_IMAGE_SIZE, EMOJI_IMAGE_SIZE);
  }, [box, natural, shown]);

  const start = (kind: Drag['kind']) => (event: ReactMouseEvent) => {
    if (!box) return;
    event.preventDefault();
    event.stopPropagation();
    setDrag({ kind, startX: event.clientX, startY: event.clientY, box });
  };

  const confirm = async () => {
    const picture = image.current;
    if (!picture || !box || !natural || !shown) return;
    const { sx, sy, sw, sh } = sourceRect(box, natural, shown);
    const canvas = cropCanvas(picture, sx, sy, sw, sh);
    const blob = canvas ? await canvasToWebp(canvas) : null;
    if (blob) onConfirm(blob);
  };

  const veil = 'rgba(0,0,0,0.5)';
  return (
    <div data-emoji-cropper="" style={{ display: 'flex', gap: 16, alignItems: 'flex-start', marginTop: 10 }}>
      <div ref={container} style={{ flex: 1, minWidth: 0 }}>
        <div style={{ position: 'relative', width: shown?.width, height: shown?.height, userSelect: 'none' }}>
          {source && (
            <img
              ref={image}
              src={source}
              alt=""
              draggable={false}
              onLoad={loaded}
              style={shown ? { width: shown.width, height: shown.height, display: 'block' } : { maxWidth: '100%', maxHeight: 260, display: 'block' }}
            />
          )}
          {box && shown && (
            <>
              <div style={{ position: 'absolute', inset: 0, background: veil, pointerEvents: 'none' }} />
              <div style={{ position: 'absolute', inset: 0, overflow: 'hidden', pointerEvents: 'none' }}>
                <div style={{ position: 'absolute', left: box.x, top: box.y, width: box.size, height: box.size, boxShadow: `0 0 0 9999px ${veil}` }} />
              </div>
              <div
                data-crop-box=""
                onMouseDown={start('move')}
                style={{
                  position: 'absolute',
                  left: box.x,
                  top: box.y,
                  width: box.size,
                  height: box.size,
                  boxSizing: 'border-box',
                  border: `2px solid ${FRAME}`,
                  cursor: 'move',
                  backgroundImage:
                    'linear-gradient(to right, transparent calc(33.33% - 0.5px), rgba(255,255,255,0.6) calc(33.33% - 0.5px), rgba(255,255,255,0.6) calc(33.33% + 0.5px), transparent calc(33.33% + 0.5px), transparent calc(66.67% - 0.5px), rgba(255,255,255,0.6) calc(66.67% - 0.5px), rgba(255,255,255,0.6) calc(66.67% + 0.5px), transparent calc(66.67% + 0.5px)), linear-gradient(to bottom, transparent calc(33.33% - 0.5px), rgba(255,255,255,0.6) calc(33.33% - 0.5px), rgba(255,255,255,0.6) calc(33.33% + 0.5px), transparent calc(33.33% + 0.5px), transparent calc(66.67% - 0.5px), rgba(255,255,255,0.6) calc(66.67% - 0.5px), rgba(255,255,255,0.6) calc(66.67% + 0.5px), transparent calc(66.67% + 0.5px))',
                }}
              >
                <div
                  data-crop-handle=""
                  onMouseDown={start('resize')}
                  style={{ position: 'absolute', right: -5, bottom: -5, width: HANDLE, height: HANDLE, background: FRAME, cursor: 'nwse-resize' }}
                />
              </div>
            </>
          )}
        </div>
      </div>
      <div style={{ display: 'flex', flexDirection: 'column', alignItems: 'center', gap: 6 }}>
        <div style={{ fontSize: 12, color: COLOR.muted }}>{CROPPER_TEXTS.preview}</div>
        <canvas ref={preview} width={EMOJI_IMAGE_SIZE} height={EMOJI_IMAGE_SIZE} style={{ width: 64, height: 64, borderRadius: 6, background: COLOR.faint }} />
        <div style={{ fontSize: 12, color: COLOR.muted }}>{CROPPER_TEXTS.size}</div>
        <button type="button" onClick={() => void confirm()} style={BUTTON_STYLE}>
          {CROPPER_TEXTS.confirm}
        </button>
        <button type="button" onClick={onCancel} style={{ ...BUTTON_STYLE, background: COLOR.raised, color: COLOR.text }}>
          {CROPPER_TEXTS.cancel}
        </button>
      </div>
    </div>
  );
}
