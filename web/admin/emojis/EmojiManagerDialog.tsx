// The server's custom emojis: the list (from the store, refreshed after each change), deleting,
// and adding one: a name, a picture cropped to a square and uploaded as 64 x 64 WebP.

import { IconTrash, IconX } from '@tabler/icons-react';
import { useEffect, useRef, useState, type DragEvent } from 'react';
import { useLayer } from '../../foundation/overlay/layerStack';
import { useAppStore } from '../../foundation/store/appStore';
import type { CustomEmoji } from '../../foundation/model';
import { Isolate } from '../../foundation/shell/Isolate';
import { serverAssetUrl } from '../../messages/media/mediaAddress';
import { COLOR, MONOSPACE } from '../../ui';
import type { EmojiManagerDialogProps } from '../../conversations/channels/serverAdministration';
import { BUTTON_STYLE } from '../common/AdminBits';
import { EmojiCropper } from './EmojiCropper';
import { deleteEmoji, refreshCustomEmojis, uploadEmoji } from './emojiRequests';
import { sanitizeEmojiName } from './emojiRules';

export const EMOJI_MANAGER_TEXTS = {
  title: 'Server Emojis',
  existing: 'Existing emojis',
  none: 'No custom emojis yet.',
  image: 'Image',
  name: 'Name',
  delete: 'Delete emoji',
  add: 'Add new emoji',
  nameLabel: 'Name (letters, numbers, underscores)',
  placeholder: 'e.g. pogchamp',
  drop: 'Drop an image here, or click to browse',
  dropHint: 'PNG · JPG · GIF · WebP · up to 8 MB',
  redo: 'Redo',
  upload: 'Upload',
  uploading: 'Uploading…',
} as const;

const NO_EMOJIS: readonly CustomEmoji[] = [];

export function readyText(name: string): string {
  return `Ready to upload as :${name.trim() === '' ? '…' : name.trim()}:`;
}

interface Cropped {
  blob: Blob;
  url: string;
}

export function EmojiManagerDialog({ serverUrl, onClose }: EmojiManagerDialogProps) {
  const emojis = useAppStore((s) => s.customEmojis[serverUrl]?.list) ?? NO_EMOJIS;
  const [name, setName] = useState('');
  const [file, setFile] = useState<File | null>(null);
  const [cropped, setCropped] = useState<Cropped | null>(null);
  const [uploading, setUploading] = useState(false);
  const [error, setError] = useState('');
  const [deleting, setDeleting] = useState<string | null>(null);
  const picker = useRef<HTMLInputElement>(null);

  const zIndex = useLayer(true, onClose);

  useEffect(() => () => void (cropped && URL.revokeObjectURL(cropped.url)), [cropped]);

  const take = (picked: File | undefined) => {
    if (!picked) return;
    setCropped(null);
    setFile(picked);
  };

  const drop = (event: DragEvent) => {
    event.preventDefault();
    const first = event.dataTransfer.files[0];
    if (first && first.type.startsWith('image/')) take(first);
  };

  const redo = () => {
    setFile(null);
    setCropped(null);
  };

  const upload = async () => {
    const trimmed = name.trim();
    if (trimmed === '' || !cropped || uploading) return;
    setUploading(true);
    setError('');
    try {
      const refusal = await uploadEmoji(serverUrl, trimmed.toLowerCase(), cropped.blob);
      if (refusal !== null) {
        setError(refusal);
      } else {
        setName('');
        redo();
        await refreshCustomEmojis(serverUrl);
      }
    } catch {
      // A failed request or an answer that is not JSON ends the attempt without a message.
    } finally {
      setUploading(false);
    }
  };

  const remove = async (id: string) => {
    setDeleting(id);
    try {
      await deleteEmoji(serverUrl, id);
    } catch {
      // The refresh below shows what the server kept.
    }
    await refreshCustomEmojis(serverUrl);
    setDeleting(null);
  };

  const T = EMOJI_MANAGER_TEXTS;
  const quiet = { ...BUTTON_STYLE, background: COLOR.raised, color: COLOR.text };
  return (
    <div
      data-emoji-manager={serverUrl}
      onMouseDown={(event) => event.target === event.currentTarget && onClose()}
      style={{ position: 'fixed', inset: 0, zIndex, background: 'rgba(0,0,0,0.6)', display: 'flex', alignItems: 'center', justifyContent: 'center' }}
    >
      <div
        role="dialog"
        aria-label={T.title}
        style={{
          width: 560,
          maxWidth: '95vw',
          maxHeight: '90vh',
          borderRadius: 12,
          background: COLOR.background,
          color: COLOR.text,
          display: 'flex',
          flexDirection: 'column',
          overflow: 'hidden',
        }}
      >
        <div style={{ display: 'flex', alignItems: 'center', padding: '14px 18px', borderBottom: `1px solid ${COLOR.border}` }}>
          <h2 style={{ margin: 0, fontSize: 18, flex: 1 }}>{T.title}</h2>
          <button type="button" aria-label="Close" onClick={onClose} style={{ background: 'none', border: 'none', color: COLOR.muted, cursor: 'pointer' }}>
            <IconX size={18} />
          </button>
        </div>
        <div style={{ overflowY: 'auto', padding: 18 }}>
          <h3 style={{ margin: '0 0 8px', fontSize: 15 }}>
            {T.existing} <span style={{ color: COLOR.muted }}>({emojis.length})</span>
          </h3>
          {emojis.length === 0 ? (
            <div style={{ color: COLOR.muted, fontSize: 14 }}>{T.none}</div>
          ) : (
            <table style={{ width: '100%', borderCollapse: 'collapse', fontSize: 14 }}>
              <thead>
                <tr style={{ color: COLOR.muted, textAlign: 'left' }}>
                  <th style={{ padding: 4 }}>{T.image}</th>
                  <th style={{ padding: 4 }}>{T.name}</th>
                  <th />
                </tr>
              </thead>
              <tbody>
                {emojis.map((emoji) => {
                  const id = String(emoji.id ?? '');
                  const address = serverAssetUrl(serverUrl, emoji.url);
                  const busy = deleting === id;
                  return (
                    <tr key={id || emoji.name} data-emoji-row={emoji.name}>
                      <td style={{ padding: 4 }}>{address && <img src={address} alt={emoji.name} width={32} height={32} style={{ objectFit: 'contain' }} />}</td>
                      <td style={{ padding: 4, fontFamily: MONOSPACE }}>
                        <Isolate>{`:${emoji.name}:`}</Isolate>
                      </td>
                      <td style={{ padding: 4, textAlign: 'right' }}>
                        <button
                          type="button"
                          title={T.delete}
                          aria-label={T.delete}
                          disabled={busy || id === ''}
                          onClick={() => void remove(id)}
                          style={{ background: 'none', border: 'none', color: COLOR.red, cursor: 'pointer', opacity: busy ? 0.4 : 1 }}
                        >
                          <IconTrash size={16} />
                        </button>
                      </td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          )}

          <h3 style={{ margin: '20px 0 8px', fontSize: 15 }}>{T.add}</h3>
          <label style={{ display: 'block', fontSize: 13, color: COLOR.muted, marginBottom: 4 }}>
            {T.nameLabel}
            <input
              value={name}
              placeholder={T.placeholder}
              onChange={(event) => setName(sanitizeEmojiName(event.target.value))}
              style={{ display: 'block', width: '100%', boxSizing: 'border-box', marginTop: 4, padding: '7px 10px', borderRadius: 6, border: `1px solid ${COLOR.border}`, background: COLOR.raised, color: COLOR.text }}
            />
          </label>
          <input
            ref={picker}
            type="file"
            accept="image/*"
            data-emoji-file=""
            style={{ display: 'none' }}
            onChange={(event) => {
              take(event.target.files?.[0]);
              event.target.value = '';
            }}
          />
          {!file && (
            <div
              role="button"
              data-emoji-drop=""
              onClick={() => picker.current?.click()}
              onDragOver={(event) => event.preventDefault()}
              onDrop={drop}
              style={{ marginTop: 10, padding: 24, border: `2px dashed ${COLOR.border}`, borderRadius: 8, textAlign: 'center', cursor: 'pointer' }}
            >
              <div>{T.drop}</div>
              <div style={{ fontSize: 12, color: COLOR.muted, marginTop: 4 }}>{T.dropHint}</div>
            </div>
          )}
          {file && !cropped && (
            <EmojiCropper
              file={file}
              onConfirm={(blob) => setCropped({ blob, url: URL.createObjectURL(blob) })}
              onCancel={() => setFile(null)}
            />
          )}
          {file && cropped && (
            <div data-emoji-ready="" style={{ display: 'flex', alignItems: 'center', gap: 12, marginTop: 10 }}>
              <img src={cropped.url} alt="" width={48} height={48} />
              <div style={{ flex: 1 }}>{readyText(name)}</div>
              <button type="button" onClick={redo} style={quiet}>
                {T.redo}
              </button>
              <button type="button" disabled={name.trim() === '' || uploading} onClick={() => void upload()} style={BUTTON_STYLE}>
                {uploading ? T.uploading : T.upload}
              </button>
            </div>
          )}
          {error !== '' && (
            <div role="alert" style={{ color: COLOR.red, fontSize: 13, marginTop: 8 }}>
              {error}
            </div>
          )}
        </div>
      </div>
    </div>
  );
}
