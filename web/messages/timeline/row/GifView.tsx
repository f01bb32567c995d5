// A GIF message: the animation itself, opened full size on a press, with a star that keeps it
// among the user's favourite GIFs for the picker.

import { IconStar, IconStarFilled } from '@tabler/icons-react';
import type { ChatMessage } from '../../../foundation/model';
import { useIdentity } from '../../../foundation/identity/IdentityGate';

export const FAVOURITE_STAR = '#f5c518';

export interface GifViewProps {
  message: ChatMessage & { gifFullUrl: string };
  /** The ids of the user's saved entries of this GIF (by its full address); none when it is not saved. */
  savedIds: readonly string[];
  onOpen: (url: string) => void;
}

export function GifView({ message, savedIds, onOpen }: GifViewProps) {
  const { addFavGif, removeFavGif } = useIdentity();
  const url = message.gifFullUrl;
  const alt = message.gifAltText || 'GIF';
  const favourite = savedIds.length > 0;

  const toggleFavourite = () => {
    if (favourite) {
      // Saved from the picker, the entry has the GIF service's id rather than the address.
      for (const id of savedIds) removeFavGif(id);
      return;
    }
    addFavGif({
      id: url,
      altText: alt,
      gifUrl: message.gifUrl || url,
      gifFullUrl: url,
      gifWidth: message.gifWidth || 200,
      gifHeight: message.gifHeight || 150,
    });
  };

  return (
    <div data-gif-view="" style={{ position: 'relative', display: 'inline-block', maxWidth: '100%' }}>
      <img
        src={url}
        alt={alt}
        onClick={() => onOpen(url)}
        style={{ display: 'block', maxWidth: '100%', maxHeight: 240, borderRadius: 5, objectFit: 'contain', cursor: 'pointer' }}
      />
      <button
        type="button"
        aria-label={favourite ? 'Remove from favourites' : 'Add to favourites'}
        aria-pressed={favourite}
        onClick={toggleFavourite}
        style={{
          position: 'absolute',
          top: 6,
          left: 6,
          display: 'flex',
          padding: 3,
          border: 'none',
          borderRadius: 4,
          background: 'rgba(0,0,0,0.55)',
          cursor: 'pointer',
          color: favourite ? FAVOURITE_STAR : '#ffffff',
        }}
      >
        {favourite ? <IconStarFilled size={16} /> : <IconStar size={16} />}
      </button>
    </div>
  );
}
