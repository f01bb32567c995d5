// The card of a link whose preview comes from a service's oEmbed answer: hidden when the lookup
// failed, a card without a title while it runs, else the preview's title and thumbnail.

import type { ReactNode } from 'react';
import { LinkCard } from './LinkCard';
import type { EmbedPreview, PreviewLookups } from './oembedLookup';
import { useLinkPreview } from './useLinkPreview';

export interface OembedCardProps<P extends EmbedPreview> {
  url: string;
  serverUrl: string;
  onPress: (url: string) => void;
  lookups: PreviewLookups<P>;
  /** The item the preview is cached under, and the address of its oEmbed answer. */
  previewKey: string;
  oembedUrl: string;
  /** The service's icon, and its name beside it. */
  icon: ReactNode;
  service: string;
  thumbnailWidth: number;
  thumbnailHeight: number;
  /** The line under the title; the preview is undefined while it loads. */
  subtitle: (preview: P | undefined) => string;
}

export function OembedCard<P extends EmbedPreview>(props: OembedCardProps<P>) {
  const { url, serverUrl, onPress, lookups, previewKey, oembedUrl, icon, service, thumbnailWidth, thumbnailHeight, subtitle } = props;
  const preview = useLinkPreview(lookups, previewKey, oembedUrl);
  if (preview === null) return null;
  return (
    <LinkCard
      url={url}
      serverUrl={serverUrl}
      onPress={onPress}
      label={
        <>
          {icon}
          <span>{service}</span>
        </>
      }
      thumbnailUrl={preview?.thumbnailUrl ?? null}
      thumbnailWidth={thumbnailWidth}
      thumbnailHeight={thumbnailHeight}
      title={preview ? preview.title : null}
      subtitle={subtitle(preview)}
    />
  );
}
