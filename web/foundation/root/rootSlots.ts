// Views that the chat window lays out but that live in feature folders, which the foundation
// must not import. The app's entry hands them in; a slot left empty keeps its region empty.

import { createContext, useContext, type ComponentType } from 'react';
import type { Identity, ServerMember } from '../store/types';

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

export interface RootSlots {
  /** The text channel pane; stays mounted while the user moves between text channels. */
  chatView?: ComponentType<ChatViewSlotProps>;
  directMessages?: DirectMessageSlots;
}

const RootSlotsContext = createContext<RootSlots>({});

export const RootSlotsProvider = RootSlotsContext.Provider;

export function useRootSlots(): RootSlots {
  return useContext(RootSlotsContext);
}
