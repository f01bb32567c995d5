// One GIF in the picker's columns: its preview at its own aspect ratio, and while hovered a star
// that saves or unsaves it without picking it.

import { IconStar, IconStarFilled } from '@tabler/icons-react';
import type { GifItem } from './gifItem';
import { ADD_FAVOURITE, REMOVE_FAVOURITE } from './pickerTexts';
import { useHover } from '../../ui';

export interface GifTileProps {
  gif: GifItem;
  isFavorited: boolean;
  onSelect: (gif: GifItem) => void;
  onToggleFav: (gif: GifItem) => void;
}

const SAVED_STAR = '#f5c518';

export function GifTile({ gif, isFavorited, onSelect, onToggleFav }: GifTileProps) {
  const [hovered, hover] = useHover();
  const ratio = gif.gifWidth > 0 && gif.gifHeight > 0 ? `${gif.gifWidth} / ${gif.gifHeight}` : '1 / 1';
  return (
    <div
      data-gif-id={gif.id}
      title={gif.altText}
      {...hover}
      onClick={() => onSelect(gif)}
      style={{
        position: 'relative',
        width: '100%',
        aspectRatio: ratio,
        background: '#2b2d31',
        borderRadius: 6,
        overflow: 'hidden',
        cursor: 'pointer',
      }}
    >
      <img
        src={gif.gifUrl}
        alt={gif.altText}
        loading="lazy"
        style={{ display: 'block', width: '100%', height: '100%', objectFit: 'cover' }}
        onError={(event) => {
          event.currentTarget.style.visibility = 'hidden';
        }}
      />
      {hovered && (
        <button
          type="button"
          title={isFavorited ? REMOVE_FAVOURITE : ADD_FAVOURITE}
          aria-label={isFavorited ? REMOVE_FAVOURITE : ADD_FAVOURITE}
          onClick={(event) => {
            event.stopPropagation();
            onToggleFav(gif);
          }}
          style={{
            position: 'absolute',
            top: 4,
            left: 4,
            display: 'flex',
            padding: 3,
            border: 'none',
            borderRadius: 4,
            background: 'rgba(0,0,0,0.55)',
            cursor: 'pointer',
          }}
        >
          {isFavorited ? <IconStarFilled size={16} color={SAVED_STAR} /> : <IconStar size={16} color="#ffffff" />}
        </button>
      )}
    </div>
  );
}
