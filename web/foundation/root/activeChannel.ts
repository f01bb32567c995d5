// Which channel of the active server is selected. The selection follows the server: a server
// change selects that server's first channel, and a selection that vanished from the list falls
// back to the first channel.

import type { VoiceConnection } from '../model';
import type { Channel } from '../model';

export interface ChannelSelection {
  /** The server the selected channel belongs to. */
  trackedServer: string | null;
  selectedChannelId: string | null;
  /**
   * A channel asked for on a server that is not yet the active one (a history step): taken
   * instead of the first channel when that server becomes active.
   */
  requested: { server: string; channelId: string } | null;
}

/** No channel: the record the views get while nothing is selected. */
export type NoChannel = { id?: undefined };
export type ActiveChannel = Channel | NoChannel;

export const NO_CHANNEL: NoChannel = Object.freeze({});

export function initialChannelSelection(activeServer: string | null, channels: readonly Channel[]): ChannelSelection {
  return { trackedServer: activeServer, selectedChannelId: channels[0]?.id ?? null, requested: null };
}

/** The selection for the current server and list; the same object when nothing changes. */
export function nextChannelSelection(
  selection: ChannelSelection,
  activeServer: string | null,
  channels: readonly Channel[],
): ChannelSelection {
  if (activeServer !== selection.trackedServer) {
    const requested = selection.requested;
    if (requested !== null && requested.server === activeServer) {
      return { trackedServer: activeServer, selectedChannelId: requested.channelId, requested: null };
    }
    return initialChannelSelection(activeServer, channels);
  }
  if (channels.length === 0) return selection;
  const first = channels[0].id;
  if (selection.selectedChannelId === null) return { ...selection, selectedChannelId: first };
  if (!channels.some((channel) => channel.id === selection.selectedChannelId)) {
    return { ...selection, selectedChannelId: first };
  }
  return selection;
}

/**
 * Selects a channel of `server`: at once when it is the tracked server, otherwise as soon as it
 * becomes the active one. The server's list may not hold the channel yet; the rule above keeps
 * the selection until a loaded list lacks it.
 */
export function requestChannel(selection: ChannelSelection, server: string, channelId: string): ChannelSelection {
  if (selection.trackedServer === server) {
    if (selection.selectedChannelId === channelId && selection.requested === null) return selection;
    return { ...selection, selectedChannelId: channelId, requested: null };
  }
  return { ...selection, requested: { server, channelId } };
}

export function activeChannelRecord(channels: readonly Channel[], selectedChannelId: string | null): ActiveChannel {
  if (selectedChannelId === null) return NO_CHANNEL;
  return channels.find((channel) => channel.id === selectedChannelId) ?? NO_CHANNEL;
}

/** The voice channel the user is connected to on the active server, or null. */
export function connectedVoiceChannelId(
  voiceConnection: VoiceConnection | null,
  activeServer: string | null,
): string | null {
  if (!voiceConnection || activeServer === null || voiceConnection.serverUrl !== activeServer) return null;
  return voiceConnection.channelId;
}

/** The connected voice channel is gone from a loaded list, so the connection must end. */
export function voiceChannelVanished(
  voiceConnection: VoiceConnection | null,
  activeServer: string | null,
  channels: readonly Channel[],
): boolean {
  const connected = connectedVoiceChannelId(voiceConnection, activeServer);
  if (connected === null || channels.length === 0) return false;
  return !channels.some((channel) => channel.id === connected);
}
