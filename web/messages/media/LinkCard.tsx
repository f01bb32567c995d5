// The common frame of the video and music link cards: thumbnail on the left, the service's label,
// the title and one more line on the right, and a copy button in the corner.

import { type ReactNode } from 'react';
import { COLOR, FONT_SIZE, useHover } from '../../ui';
import { CopyLinkButton } from './CopyLinkButton';
import { Loader } from './Loader';
import { ProxiedImage } from './ProxiedImage';

export const LINK_CARD_WIDTH = 360;

export interface LinkCardProps {
  url: string;
  serverUrl: string;
  onPress: (url: string) => void;
  /** The service's icon and name. */
  label: ReactNode;
  thumbnailUrl: string | null;
  thumbnailWidth: number;
  thumbnailHeight: number;
  /** Null while loading. */
  title: string | null;
  subtitle: string;
}

export function LinkCard(props: LinkCardProps) {
  const { url, serverUrl, onPress, label, thumbnailUrl, thumbnailWidth, thumbnailHeight, title, subtitle } = props;
  const [hovered, hover] = useHover();
  return (
    <div
      role="button"
      tabIndex={0}
      data-link-card={url}
      onClick={() => onPress(url)}
      onKeyDown={(event) => {
        if (event.key === 'Enter' || event.key === ' ') {
          event.preventDefault();
          onPress(url);
        }
      }}
      {...hover}
      style={{
        position: 'relative',
        display: 'flex',
        gap: 10,
        width: LINK_CARD_WIDTH,
        maxWidth: '100%',
        boxSizing: 'border-box',
        padding: 8,
        border: `1px solid ${COLOR.border}`,
        borderRadius: 10,
        background: hovered ? COLOR.raisedHover : COLOR.raised,
        cursor: 'pointer',
        overflow: 'hidden',
      }}
    >
      <div
        style={{
          width: thumbnailWidth,
          height: thumbnailHeight,
          flexShrink: 0,
          borderRadius: 6,
          overflow: 'hidden',
          background: COLOR.faint,
          display: 'flex',
          alignItems: 'center',
          justifyContent: 'center',
        }}
      >
        {thumbnailUrl === null ? (
          <Loader />
        ) : (
          <ProxiedImage
            serverUrl={serverUrl}
            imageUrl={thumbnailUrl}
            style={{ width: '100%', height: '100%', objectFit: 'cover', display: 'block' }}
          />
        )}
      </div>
      <div style={{ display: 'flex', flexDirection: 'column', gap: 4, minWidth: 0, flex: 1, paddingRight: 22 }}>
        <div style={{ display: 'flex', alignItems: 'center', gap: 4, fontSize: 11, color: COLOR.muted }}>{label}</div>
        {title === null ? (
          <div style={{ color: COLOR.muted, fontSize: FONT_SIZE[2] }}>Loading…</div>
        ) : (
          <>
            <div
              style={{
                fontWeight: 600,
                fontSize: FONT_SIZE[3],
                display: '-webkit-box',
                WebkitLineClamp: 2,
                WebkitBoxOrient: 'vertical',
                overflow: 'hidden',
              }}
            >
              {title}
            </div>
            <div
              style={{
                color: COLOR.muted,
                fontSize: FONT_SIZE[2],
                whiteSpace: 'nowrap',
                overflow: 'hidden',
                textOverflow: 'ellipsis',
              }}
            >
              {subtitle}
            </div>
          </>
        )}
      </div>
      <div
        style={{
          position: 'absolute',
          top: 4,
          right: 4,
          borderRadius: 4,
          background: `color-mix(in srgb, ${COLOR.raised} 85%, transparent)`,
        }}
      >
        <CopyLinkButton url={url} size={13} />
      </div>
    </div>
  );
}
