// The card of a music link: its title, item type and cover, from the service's oEmbed answer.

import { IconMusic } from '@tabler/icons-react';
import { spotifyTypeLabel } from './linkCardText';
import { OembedCard } from './OembedCard';
import { musicOembedUrl, musicPreviews } from './oembedLookup';

export interface SpotifyEmbedProps {
  url: string;
  spotifyType: string;
  serverUrl: string;
  onPress: (url: string) => void;
}

export function SpotifyEmbed({ url, spotifyType, serverUrl, onPress }: SpotifyEmbedProps) {
  return (
    <OembedCard
      url={url}
      serverUrl={serverUrl}
      onPress={onPress}
      lookups={musicPreviews}
      previewKey={url}
      oembedUrl={musicOembedUrl(url)}
      icon={<IconMusic size={14} color="#1db954" />}
      service="Spotify"
      thumbnailWidth={96}
      thumbnailHeight={96}
      subtitle={() => spotifyTypeLabel(spotifyType)}
    />
  );
}
