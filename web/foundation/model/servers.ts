// The servers the user has added, and what the client keeps of each.

import type { Channel, ChannelGroup } from './channels';
import type { CustomEmoji } from './messages';
import type { VoiceMuteState } from './voice';

export interface ServerEntry {
  /** Random UUID. */
  id: string;
  /** Trimmed name the user typed. */
  name: string;
  /** Normalised server URL. */
  url: string;
  /** A join request awaits approval. */
  pending?: boolean;
  /** Removed by a moderator. */
  kicked?: boolean;
  /** True for the first server ever added. */
  pushEnabled?: boolean;
}

export interface CustomEmojiSet {
  version: string;
  list: CustomEmoji[];
}

export interface ServerUpdateStatus {
  updating: boolean;
  doneVersion: string | null;
}

export interface ServerCache {
  channels: Channel[];
  channelGroups: ChannelGroup[];
  /** Channel id -> names under which the participants joined the voice room. */
  voiceParticipants: Record<string, string[]>;
  voiceMuteState: Record<string, VoiceMuteState>;
  gifEnabled: boolean;
  showDeletedMessages: boolean;
}
