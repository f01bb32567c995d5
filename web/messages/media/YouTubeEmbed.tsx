// The card of a video link: its title, author and thumbnail, from the service's oEmbed answer.

import { IconVideo } from '@tabler/icons-react';
import { OembedCard } from './OembedCard';
import { videoOembedUrl, videoPreviews } from './oembedLookup';

export interface YouTubeEmbedProps {
  videoId: string;
  url: string;
  serverUrl: string;
  onPress: (url: string) => void;
}

export function YouTubeEmbed({ videoId, url, serverUrl, onPress }: YouTubeEmbedProps) {
  return (
    <OembedCard
      url={url}
      serverUrl={serverUrl}
      onPress={onPress}
      lookups={videoPreviews}
      previewKey={videoId}
      oembedUrl={videoOembedUrl(videoId)}
      icon={<IconVideo size={14} color="#ff0000" />}
      service="YouTube"
      thumbnailWidth={128}
      thumbnailHeight={96}
      subtitle={(preview) => preview?.authorName ?? ''}
    />
  );
}
