// The card of a video link: its title, author and thumbnail, from the service's oEmbed answer.

import { IconVideo } from '@tabler/icons-react';
import { LinkCard } from './LinkCard';
import { videoOembedUrl, videoPreviews } from './oembedLookup';
import { useLinkPreview } from './useLinkPreview';

export interface YouTubeEmbedProps {
  videoId: string;
  url: string;
  serverUrl: string;
  onPress: (url: string) => void;
}

export function YouTubeEmbed({ videoId, url, serverUrl, onPress }: YouTubeEmbedProps) {
  const preview = useLinkPreview(videoPreviews, videoId, videoOembedUrl(videoId));
  if (preview === null) return null;
  return (
    <LinkCard
      url={url}
      serverUrl={serverUrl}
      onPress={onPress}
      label={
        <>
          <IconVideo size={14} color="#ff0000" />
          <span>YouTube</span>
        </>
      }
      thumbnailUrl={preview?.thumbnailUrl ?? null}
      thumbnailWidth={128}
      thumbnailHeight={96}
      title={preview ? preview.title : null}
      subtitle={preview?.authorName ?? ''}
    />
  );
}
