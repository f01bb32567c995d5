// A server's channels, their groups, and what the user has read of them.

/** Kept exactly as the server sends it. */
export interface Channel {
  id: string;
  name: string;
  type: 'text' | 'voice';
  description?: string;
  /** Id of its channel group, if any. */
  groupId?: string | null;
  /** Order within its group. */
  position: number;
}

export interface ChannelGroup {
  id: string;
  name: string;
  position: number;
}

export interface ChannelReadState {
  unread: boolean;
  mentionCount: number;
}
