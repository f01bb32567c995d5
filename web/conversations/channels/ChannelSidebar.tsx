// The server's channel list: groups in their stored order with their channels, unread and mention
// marks, the voice channels' participants, and the per-channel menu with its dialogs.

import { useCallback, useMemo, useState } from 'react';
import { useIdentity } from '../../foundation/identity/IdentityGate';
import { useHideMutedChannels, useMutedChannels } from '../../foundation/overlay/mutedChannels';
import { useAppStore } from '../../foundation/store/appStore';
import type { Channel, ChannelGroup, ServerMember } from '../../foundation/model';
import { useMyPermissionSet } from '../../foundation/store/useMyPermissionSet';
import { ChannelGroupHeader } from './ChannelGroupHeader';
import { channelUnread } from './channelMarks';
import { deleteChannel, moveChannel, renameChannel } from './channelRequests';
import { ChannelRow } from './ChannelRow';
import { channelSections, groupsInOrder } from './channelSections';
import { DeleteChannelDialog } from './DeleteChannelDialog';
import { RenameChannelDialog } from './RenameChannelDialog';
import { VoiceParticipantRow } from './VoiceParticipantRow';
import { liveIdentities, orderParticipants, roomIdentityOf } from './voiceParticipants';
import { useVoiceRoomView } from './voiceRoomView';

const NO_GROUPS: readonly ChannelGroup[] = [];
const NO_IDS: readonly string[] = [];
const NO_MEMBERS: readonly ServerMember[] = [];
const NO_NAMES: readonly string[] = [];
const NOBODY: ReadonlySet<string> = new Set();

const GROUP_GAP_PX = 16;

interface ChannelOnServer {
  channel: Channel;
  serverUrl: string;
}

export interface ChannelSidebarProps {
  /** The server's channels, in store order. */
  channels: readonly Channel[];
  activeChannelId: string | null;
  onSelect(channel: Channel): void;
  onJoinVoice(channel: Channel): void;
  /** Channel id → room identities of the participants. */
  voiceParticipants: Readonly<Record<string, readonly string[]>>;
  /** Opens the create-channel dialog for a type and group. */
  onCreateChannel(type: 'text' | 'voice', groupId: string): void;
  serverUrl: string;
}

export function ChannelSidebar({
  channels,
  activeChannelId,
  onSelect,
  onJoinVoice,
  voiceParticipants,
  onCreateChannel,
  serverUrl,
}: ChannelSidebarProps) {
  const { identity } = useIdentity();
  const groups = useAppStore((s) => s.cache[serverUrl]?.channelGroups) ?? NO_GROUPS;
  const collapsed = useAppStore((s) => s.collapsedGroupIds[serverUrl]) ?? NO_IDS;
  const toggleGroupCollapsed = useAppStore((s) => s.toggleGroupCollapsed);
  const readState = useAppStore((s) => s.readState[serverUrl]);
  const members = useAppStore((s) => s.members[serverUrl]) ?? NO_MEMBERS;
  const voiceConnection = useAppStore((s) => s.voiceConnection);
  const { isMuted, toggleMute } = useMutedChannels(serverUrl);
  const { hideMuted } = useHideMutedChannels(serverUrl);
  const permissions = useMyPermissionSet(serverUrl);
  const voice = useVoiceRoomView();

  // Each kept with its server, so a dialog left open while the server changes never reaches the
  // other server: it is simply no longer shown.
  const [renamingOn, setRenaming] = useState<ChannelOnServer | null>(null);
  const [deletingOn, setDeleting] = useState<ChannelOnServer | null>(null);
  const renaming = renamingOn?.serverUrl === serverUrl ? renamingOn.channel : null;
  const deleting = deletingOn?.serverUrl === serverUrl ? deletingOn.channel : null;

  const sections = useMemo(
    () => channelSections(channels, groups, collapsed, hideMuted, isMuted, activeChannelId),
    [channels, groups, collapsed, hideMuted, isMuted, activeChannelId],
  );
  const orderedGroups = useMemo(() => groupsInOrder(groups), [groups]);

  const myMember = members.find((member) => member.publicKey === identity.publicKey);
  const myIdentity = myMember ? roomIdentityOf(myMember) : identity.username;

  const canRename = permissions.has('rename_channel');
  const canDelete = permissions.has('delete_channel');
  const canMove = permissions.has('manage_channel_groups');

  const closeRename = useCallback(() => setRenaming(null), []);
  const closeDelete = useCallback(() => setDeleting(null), []);

  const participantsOf = (channel: Channel) => {
    const names = voiceParticipants[channel.id] ?? NO_NAMES;
    if (names.length === 0) return null;
    const live = liveIdentities({
      connectedHere: voiceConnection?.serverUrl === serverUrl && voiceConnection.channelId === channel.id,
      remoteShareIdentities: voice?.remoteShareIdentities ?? NOBODY,
      sharingScreen: voice?.sharingScreen ?? false,
      myIdentity,
    });
    return orderParticipants(names, live).map((name) => (
      <VoiceParticipantRow
        key={name}
        identity={name}
        isSpeaking={voice?.activeSpeakerIds.has(name) ?? false}
        isLive={live.has(name)}
        serverUrl={serverUrl}
        channel={channel}
        onSelect={onSelect}
        myPublicKey={identity.publicKey}
      />
    ));
  };

  return (
    <div data-channel-list={serverUrl} style={{ paddingBottom: 8 }}>
      {sections.map((section, index) => (
        <div key={section.group.id} data-group-id={section.group.id}>
          <ChannelGroupHeader
            label={section.group.name}
            expanded={section.expanded}
            onToggle={() => toggleGroupCollapsed(serverUrl, section.group.id)}
            onAdd={(type) => onCreateChannel(type, section.group.id)}
            topMargin={index === 0 ? 8 : GROUP_GAP_PX}
          />
          {section.channels.map((channel) => {
            const muted = isMuted(channel.id);
            const { unread, mentionCount } = channelUnread(readState?.[channel.id], muted);
            return (
              <div key={channel.id}>
                <ChannelRow
                  channel={channel}
                  isActive={channel.id === activeChannelId}
                  onSelect={() => onSelect(channel)}
                  onJoinVoice={channel.type === 'voice' ? () => onJoinVoice(channel) : undefined}
                  unread={unread}
                  mentionCount={mentionCount}
                  isMuted={muted}
                  onToggleMute={() => toggleMute(channel.id)}
                  canRename={canRename}
                  canDelete={canDelete}
                  onRequestRename={() => setRenaming({ channel, serverUrl })}
                  onRequestDelete={() => setDeleting({ channel, serverUrl })}
                  canMove={canMove}
                  otherGroups={orderedGroups.filter((group) => group.id !== channel.groupId)}
                  onMoveToGroup={(group) => void moveChannel(serverUrl, channel, group.id)}
                />
                {channel.type === 'voice' && participantsOf(channel)}
              </div>
            );
          })}
        </div>
      ))}
      {renaming !== null && (
        <RenameChannelDialog
          key={renaming.id}
          channel={renaming}
          existingNames={channels.filter((channel) => channel.id !== renaming.id).map((channel) => channel.name)}
          onClose={closeRename}
          onSubmit={(name) => renameChannel(serverUrl, renaming.id, name)}
        />
      )}
      {deleting !== null && (
        <DeleteChannelDialog
          key={deleting.id}
          channel={deleting}
          onClose={closeDelete}
          onConfirm={() => deleteChannel(serverUrl, deleting.id)}
        />
      )}
    </div>
  );
}
