// The selected channel of the active server, kept valid as servers and channel lists change.

import { useCallback, useEffect, useState } from 'react';
import { useAppStore } from '../store/appStore';
import type { Channel } from '../model';
import {
  activeChannelRecord,
  connectedVoiceChannelId,
  initialChannelSelection,
  nextChannelSelection,
  requestChannel,
  voiceChannelVanished,
  type ActiveChannel,
} from './activeChannel';

export interface ActiveChannelState {
  activeChannel: ActiveChannel;
  /** The active channel's id; null while none is selected or it is not in the list yet. */
  activeChannelId: string | null;
  /** The voice channel the user is connected to on the active server. */
  connectedVoiceChannelId: string | null;
  handleChannelSelect(channel: Channel): void;
  handleVoiceJoin(channel: Channel): void;
  /** Selects a channel of a server that may not be the active one yet. */
  selectChannelOn(serverUrl: string, channelId: string): void;
}

export function useActiveChannel(activeServerUrl: string | null, channels: readonly Channel[]): ActiveChannelState {
  const [stored, setSelection] = useState(() => initialChannelSelection(activeServerUrl, channels));
  // Applied while drawing, so no frame ever shows one server with another server's channel.
  const selection = nextChannelSelection(stored, activeServerUrl, channels);
  if (selection !== stored) setSelection(selection);

  const activeChannel = activeChannelRecord(channels, selection.selectedChannelId);
  const voiceConnection = useAppStore((s) => s.voiceConnection);
  const setVoiceConnection = useAppStore((s) => s.setVoiceConnection);

  const vanished = voiceChannelVanished(voiceConnection, activeServerUrl, channels);
  useEffect(() => {
    if (vanished) setVoiceConnection(null);
  }, [vanished, setVoiceConnection]);

  const selectChannelOn = useCallback((serverUrl: string, channelId: string) => {
    setSelection((current) => requestChannel(current, serverUrl, channelId));
  }, []);

  const handleChannelSelect = useCallback(
    (channel: Channel) => {
      if (activeServerUrl !== null) selectChannelOn(activeServerUrl, channel.id);
    },
    [activeServerUrl, selectChannelOn],
  );

  const handleVoiceJoin = useCallback(
    (channel: Channel) => {
      if (activeServerUrl === null) return;
      selectChannelOn(activeServerUrl, channel.id);
      setVoiceConnection({ serverUrl: activeServerUrl, channelId: channel.id });
    },
    [activeServerUrl, selectChannelOn, setVoiceConnection],
  );

  return {
    activeChannel,
    activeChannelId: activeChannel.id ?? null,
    connectedVoiceChannelId: connectedVoiceChannelId(voiceConnection, activeServerUrl),
    handleChannelSelect,
    handleVoiceJoin,
    selectChannelOn,
  };
}
