// A card, a menu and dialogs of their own for one member, for rows that draw their own menu
// (the voice participants): the render function gets the openers and the moderation handle.

import type { MouseEvent, ReactNode } from 'react';
import type { Rect } from './cardPlacement';
import { InteractionLayer } from './InteractionLayer';
import type { InteractionUser } from './moderationModel';
import { useInteractionState } from './useInteractionState';
import { useMemberModeration } from './useMemberModeration';

export interface ModerationHandle {
  canModerateVoice: boolean;
  canModerateChat: boolean;
  canTimeout: boolean;
  canModerateAny: boolean;
  voiceBanned: boolean;
  chatBanned: boolean;
  timedOut: boolean;
  serverMuted: boolean;
  serverDeafened: boolean;
  openVoiceKick(): void;
  openVoiceBan(): void;
  unbanVoice(): void;
  openChatBan(): void;
  unbanChat(): void;
  openTimeout(): void;
  removeTimeout(): void;
  serverMute(): void;
  serverUnmute(): void;
  serverDeafen(): void;
  serverUndeafen(): void;
}

export interface UserInteractionScopeProps {
  publicKey: string;
  serverUrl: string;
  viewerKey: string;
  user: InteractionUser | null;
  children(handles: {
    openProfile(anchor?: Rect): void;
    onContextMenu(event: MouseEvent): void;
    moderation: ModerationHandle;
    /** The scope shows its card or a dialog: whoever mounts it must keep it mounted until that ends. */
    busy: boolean;
  }): ReactNode;
}

const EMPTY_USER: InteractionUser = { publicKey: '', username: '' };

export function UserInteractionScope({ publicKey, serverUrl, viewerKey, user, children }: UserInteractionScopeProps) {
  // Its menu opens beside a card that may stay open.
  const controls = useInteractionState({ keepCardOnMenu: true });
  const target = { publicKey, serverUrl, user: user ?? { ...EMPTY_USER, publicKey } };
  const moderation = useMemberModeration(target, viewerKey)!;
  const { flags, user: current } = moderation;
  const shownTarget = user ? { publicKey, serverUrl, user } : undefined;
  const handle: ModerationHandle = {
    canModerateVoice: flags.canModerateAny && flags.voice,
    canModerateChat: flags.canModerateAny && flags.chat,
    canTimeout: flags.canModerateAny && flags.timeout,
    canModerateAny: flags.canModerateAny,
    voiceBanned: current.voiceBanned === true,
    chatBanned: current.chatBanned === true,
    timedOut: current.timedOut === true,
    serverMuted: current.serverMuted === true,
    serverDeafened: current.serverDeafened === true,
    // The dialogs are drawn for the active member, which nothing else of the scope has set yet
    // when they open straight from the voice participant menu.
    openVoiceKick: () => controls.openDialog('voiceKick', shownTarget),
    openVoiceBan: () => controls.openRestriction('voiceBan', shownTarget),
    unbanVoice: () => moderation.quick('voiceUnban'),
    openChatBan: () => controls.openRestriction('chatBan', shownTarget),
    unbanChat: () => moderation.quick('chatUnban'),
    openTimeout: () => controls.openRestriction('timeout', shownTarget),
    removeTimeout: () => moderation.quick('timeoutRemove'),
    serverMute: () => moderation.quick('serverMute'),
    serverUnmute: () => moderation.quick('serverUnmute'),
    serverDeafen: () => moderation.quick('serverDeafen'),
    serverUndeafen: () => moderation.quick('serverUndeafen'),
  };
  return (
    <>
      {children({
        openProfile: (anchor) => {
          if (user) controls.openProfile({ publicKey, serverUrl, user }, anchor);
        },
        onContextMenu: (event) => {
          if (user) controls.onContextMenu({ publicKey, serverUrl, user }, event);
        },
        moderation: handle,
        busy: controls.state.cardOpen || controls.state.dialog !== null || controls.state.restriction !== null,
      })}
      {user && <InteractionLayer controls={controls} viewerKey={viewerKey} />}
    </>
  );
}
