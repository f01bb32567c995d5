// Views that the chat window lays out but that live in feature folders, which the foundation
// must not import. The app's entry hands them in; a slot left empty keeps its region empty.

import { createContext, useContext, type ComponentType, type ReactNode } from 'react';
import type { ServerSocketRef } from '../session/socketRegistry';
import type { Channel, ChatMessage, GifItem, Identity, ServerEntry, ServerMember } from '../model';
import type { ProfileRefusal } from '../identity/identityStorage';

/** The inputs of the pane of the selected text channel. */
export interface ChatViewSlotProps {
  channelId: string;
  serverUrl: string;
  members: ServerMember[];
  showMemberPane: boolean;
}

/** The views of the direct-message mode, shown while no server is active, and its listeners. */
export interface DirectMessageSlots {
  sidebar: ComponentType<{ onSelectFriend?: () => void }>;
  header: ComponentType<{ showMemberPane: boolean; onToggleMemberPane: () => void; onOpenSidebar?: () => void }>;
  view: ComponentType<{ identity: Identity }>;
  /** Always mounted: one listener per relay server of the friends. */
  watchers: ComponentType<{ identity: Identity }>;
}

/** What the message being replied to looks like to the composer. */
export interface ComposerReply {
  id: number;
  senderId: string;
  content: string;
  type: 'text' | 'gif';
}

/** The inputs of the composer under a text channel's messages. */
export interface ChatInputSlotProps {
  channelId: string;
  serverUrl: string;
  onSend: (text: string) => Promise<void>;
  onSendGif: (gif: GifItem) => Promise<void>;
  gifEnabled: boolean;
  socketRef: ServerSocketRef;
  members: ServerMember[];
  messages: ChatMessage[];
  onRequestEdit: (id: number) => void;
  replyingTo: ComposerReply | null;
  onCancelReply: () => void;
}

/** The inputs of the active server's channel column. */
export interface ServerSidebarSlotProps {
  width: number;
  activeServer: ServerEntry;
  channels: readonly Channel[];
  activeChannel: Channel | null;
  voiceParticipants: Readonly<Record<string, readonly string[]>>;
  onChannelSelect(channel: Channel): void;
  /** Given only once the window can join a voice channel. */
  onJoinVoice?: (channel: Channel) => void;
  onCreateChannel(type: 'text' | 'voice', groupId: string): void;
}

/** The inputs of the member pane beside the active server's channel. */
export interface MemberListSlotProps {
  members: readonly ServerMember[];
  serverUrl: string;
  identity: Identity;
}

/** The inputs of the window's title bar. */
export interface TitleBarSlotProps {
  identity: Identity;
  canGoBack: boolean;
  canGoForward: boolean;
  onGoBack(): void;
  onGoForward(): void;
}

/** The inputs of the dialogs the dialog store opens; always mounted. */
export interface DialogsSlotProps {
  activeServerUrl: string | null;
  identity: Identity;
  changeProfile(username: string, pfp?: string | null): Promise<ProfileRefusal[]>;
}

/** The inputs of the server settings dialog opened from the rail; mounted while open. */
export interface ServerSettingsSlotProps {
  open: boolean;
  onClose(): void;
  serverUrl: string;
}

export interface RootSlots {
  /** The text channel pane; stays mounted while the user moves between text channels. */
  chatView?: ComponentType<ChatViewSlotProps>;
  directMessages?: DirectMessageSlots;
  /** Drawn by the text channel pane under its messages. */
  chatInput?: ComponentType<ChatInputSlotProps>;
  serverSidebar?: ComponentType<ServerSidebarSlotProps>;
  memberList?: ComponentType<MemberListSlotProps>;
  titleBar?: ComponentType<TitleBarSlotProps>;
  dialogs?: ComponentType<DialogsSlotProps>;
  /** Wraps the chat window once the identity is loaded: the window's profile card and member menu. */
  userInteraction?: ComponentType<{ children?: ReactNode }>;
  /** The server settings dialog the rail's server menu opens. */
  serverSettings?: ComponentType<ServerSettingsSlotProps>;
  /** The lower left corner (the user panel with the voice session); given, the window joins voice channels. */
  bottomPanel?: ComponentType<{ identity: Identity }>;
  /** The main area of a selected voice channel. */
  voiceChannelView?: ComponentType<VoiceChannelViewSlotProps>;
  /** The Log Browser window's page, shown inside the identity gate. */
  logBrowser?: ComponentType;
  /** The banners across the window under the title bar (updates, an unencrypted connection). */
  topBanners?: ComponentType;
}

/** The inputs of a selected voice channel's view. */
export interface VoiceChannelViewSlotProps {
  channelId: string;
  /** The room identities the server lists in the channel. */
  participants: readonly string[];
  serverUrl: string;
}

const RootSlotsContext = createContext<RootSlots>({});

export const RootSlotsProvider = RootSlotsContext.Provider;

export function useRootSlots(): RootSlots {
  return useContext(RootSlotsContext);
}
