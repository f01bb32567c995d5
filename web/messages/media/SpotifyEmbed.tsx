// The card of a music link: its title, item type and cover, from the service's oEmbed answer.

import { IconMusic } from '@tabler/icons-react';
import { LinkCard } from './LinkCard';
import { spotifyTypeLabel } from './linkCardText';
import { musicOembedUrl, musicPreviews } from './oembedLookup';
import { useLinkPreview } from './useLinkPreview';

export interface SpotifyEmbedProps {
  url: string;
  spotifyType: string;
  serverUrl: string;
  onPress: (url: string) => void;
}

export function SpotifyEmbed({ url, spotifyType, serverUrl, onPress }: SpotifyEmbedProps) {
  const preview = useLinkPreview(musicPreviews, url, musicOembedUrl(url));
  if (preview === null) return null;
  return (
    <LinkCard
      url={url}
      serverUrl={serverUrl}
      onPress={onPress}
      label={
        <>
          <IconMusic size={14} color="#1db954" />
          <span>Spotify</span>
        </>
      }
      thumbnailUrl={preview?.thumbnailUrl ?? null}
      thumbnailWidth={96}
      thumbnailHeight={96}
      title={preview ? preview.title : null}
      subtitle={spotifyTypeLabel(spotifyType)}
    />
  );
}
