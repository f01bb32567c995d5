// The user's voice connection and who is muted in a voice room.

export interface VoiceConnection {
  serverUrl: string;
  channelId: string;
}

export interface VoiceMuteState {
  muted: string[];
  deafened: string[];
}
