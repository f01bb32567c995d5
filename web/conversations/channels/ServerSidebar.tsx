// The channel column of the active server: its header menu on top, the channel list below, and the
// administration views the header menu opens.

import { useState } from 'react';
import { useIdentity } from '../../foundation/identity/IdentityGate';
import { useLeaveServer } from '../../foundation/servers/useLeaveServer';
import { useAppStore } from '../../foundation/store/appStore';
import type { Channel, ServerEntry } from '../../foundation/model';
import { ChannelSidebar } from './ChannelSidebar';
import type { ServerAdministration, ServerSettingsSection } from './serverAdministration';
import { ServerHeaderMenu } from './ServerHeaderMenu';

export const DEFAULT_SIDEBAR_WIDTH = 240;

export interface ServerSidebarProps {
  width?: number;
  activeServer: ServerEntry;
  channels: readonly Channel[];
  /** Null while no channel is selected. */
  activeChannel: Channel | null;
  /** Channel id → room identities of the participants. */
  voiceParticipants: Readonly<Record<string, readonly string[]>>;
  onChannelSelect(channel: Channel): void;
  onJoinVoice(channel: Channel): void;
  onCreateChannel(type: 'text' | 'voice', groupId: string): void;
  /** The administration views built so far; the header menu offers only these. */
  administration?: ServerAdministration;
}

type OpenView = { kind: 'joinRequests' } | { kind: 'emojis' } | { kind: 'settings'; section: ServerSettingsSection } | null;

export function ServerSidebar({
  width = DEFAULT_SIDEBAR_WIDTH,
  activeServer,
  channels,
  activeChannel,
  voiceParticipants,
  onChannelSelect,
  onJoinVoice,
  onCreateChannel,
  administration = {},
}: ServerSidebarProps) {
  const { identity } = useIdentity();
  const leave = useLeaveServer();
  const bottomPanelHeight = useAppStore((s) => s.bottomPanelHeight);
  const isOwner = useAppStore(
    (s) => s.members[activeServer.url]?.find((member) => member.publicKey === identity.publicKey)?.role === 'owner',
  );
  const [openView, setOpenView] = useState<OpenView>(null);
  // The views belong to the server they were opened for; another server starts with none open.
  const [viewServer, setViewServer] = useState(activeServer.url);
  if (viewServer !== activeServer.url) {
    setViewServer(activeServer.url);
    setOpenView(null);
  }
  const close = () => setOpenView(null);

  const { JoinRequestsSheet, ServerSettingsDialog, EmojiManagerDialog, serverUpdate } = administration;
  return (
    <div
      data-server-sidebar={activeServer.url}
      style={{
        width,
        minWidth: width,
        height: '100%',
        display: 'flex',
        flexDirection: 'column',
        borderTopLeftRadius: 16,
        background: 'var(--mantine-color-dark-6, #25262b)',
        overflow: 'hidden',
      }}
    >
      <ServerHeaderMenu
        serverName={activeServer.name}
        serverUrl={activeServer.url}
        isOwner={isOwner}
        onViewJoinRequests={JoinRequestsSheet ? () => setOpenView({ kind: 'joinRequests' }) : undefined}
        onManageRoles={ServerSettingsDialog ? () => setOpenView({ kind: 'settings', section: 'roles' }) : undefined}
        onOpenServerSettings={ServerSettingsDialog ? () => setOpenView({ kind: 'settings', section: 'integrations' }) : undefined}
        onEditEmojis={EmojiManagerDialog ? () => setOpenView({ kind: 'emojis' }) : undefined}
        serverUpdate={serverUpdate}
        onLeaveServer={() => void leave(activeServer)}
      />
      <div style={{ flex: 1, minHeight: 0, overflowY: 'auto', marginBottom: bottomPanelHeight > 0 ? bottomPanelHeight + 8 : 0 }}>
        <ChannelSidebar
          channels={channels}
          activeChannelId={activeChannel?.id ?? null}
          onSelect={onChannelSelect}
          onJoinVoice={onJoinVoice}
          voiceParticipants={voiceParticipants}
          onCreateChannel={onCreateChannel}
          serverUrl={activeServer.url}
        />
      </div>
      {JoinRequestsSheet && (
        <JoinRequestsSheet
          open={openView?.kind === 'joinRequests'}
          onClose={close}
          serverUrl={activeServer.url}
          serverName={activeServer.name}
        />
      )}
      {ServerSettingsDialog && (
        <ServerSettingsDialog
          open={openView?.kind === 'settings'}
          onClose={close}
          serverUrl={activeServer.url}
          firstSection={openView?.kind === 'settings' ? openView.section : 'integrations'}
        />
      )}
      {EmojiManagerDialog && openView?.kind === 'emojis' && <EmojiManagerDialog serverUrl={activeServer.url} onClose={close} />}
    </div>
  );
}
