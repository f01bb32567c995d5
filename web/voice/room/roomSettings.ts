// The media client's settings: how rooms are created and tracks published.
import type { PublishSettings, RoomSettings } from './roomAdapter';

/** One retry at once, one after a second, then give up. */
export function nextRetryDelayMs(retryCount: number): number | null {
  if (!Number.isFinite(retryCount) || retryCount < 0 || retryCount >= 2) return null;
  return 1000 * Math.floor(retryCount);
}

export const ROOM_SETTINGS: RoomSettings = { adaptiveStream: true, nextRetryDelayMs };

export const MICROPHONE_PUBLISH: PublishSettings = {
  name: 'microphone',
  source: 'microphone',
  maxBitrate: 64_000,
  dtx: true,
};

export const SCREEN_PUBLISH: PublishSettings = {
  name: 'screen',
  source: 'screen_share',
  maxBitrate: 3_000_000,
  maxFramerate: 60,
  simulcast: false,
};

export const SCREEN_AUDIO_PUBLISH: PublishSettings = {
  name: 'screen-audio',
  source: 'screen_share_audio',
};
