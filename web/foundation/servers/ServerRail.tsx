import { useMantineTheme } from '@mantine/core';
import { useMediaQuery } from '@mantine/hooks';
import { useState } from 'react';
import { useIdentity } from '../identity/IdentityGate';
import type { MenuOption } from '../overlay/MenuOption';
import { useAppStore } from '../store/appStore';
import type { ServerEntry } from '../model';
import { AddServerButton } from './AddServerButton';
import { AddServerDialog } from './AddServerDialog';
import { DirectMessagesButton } from './DirectMessagesButton';
import { announceEncryptionKey } from './encryptionKeyAnnouncement';
import type { JoinIdentity } from './joinServer';
import { PendingRequestDialog, RemovedFromServerDialog } from './MembershipDialogs';
import { RAIL_WIDTH } from './railStyle';
import { ServerList } from './ServerList';

export interface ServerRailProps {
  servers: readonly ServerEntry[];
  activeServerId: string | null;
  dmActive: boolean;
  identity: JoinIdentity;
  onSelectServer: (entry: ServerEntry) => void;
  onAddServer: (entry: ServerEntry) => void;
  onSelectDirectMessages: () => void;
  contextOptions: (entry: ServerEntry) => MenuOption[];
}

/** The column of servers at the left edge of the chat window. */
export function ServerRail({
  servers,
  activeServerId,
  dmActive,
  identity,
  onSelectServer,
  onAddServer,
  onSelectDirectMessages,
  contextOptions,
}: ServerRailProps) {
  const theme = useMantineTheme();
  // Read at once, not after the first paint, so a wide window never flashes without the rail.
  const wide = useMediaQuery(`(min-width: ${theme.breakpoints.md})`, true, { getInitialValueInEffect: false });
  const bottomPanelHeight = useAppStore((s) => s.bottomPanelHeight);
  const { updateServer, deleteServer, reorderServers } = useIdentity();
  const [adding, setAdding] = useState(false);
  const [pendingEntry, setPendingEntry] = useState<ServerEntry | null>(null);
  const [removedEntry, setRemovedEntry] = useState<ServerEntry | null>(null);

  // Pending and removed memberships are never made active: their icons explain instead.
  const select = (entry: ServerEntry) => {
    if (entry.kicked) {
      setRemovedEntry(entry);
      return;
    }
    if (entry.pending) {
      setPendingEntry(entry);
      return;
    }
    void announceEncryptionKey(entry.url, identity.encryptionPublicKey);
    onSelectServer(entry);
  };

  if (!wide) return null;

  return (
    <>
      <nav
        aria-label="Servers"
        style={{
          width: RAIL_WIDTH,
          minWidth: RAIL_WIDTH,
          flexShrink: 0,
          boxSizing: 'border-box',
          display: 'flex',
          flexDirection: 'column',
          alignItems: 'center',
          gap: 8,
          padding: '8px 0',
          overflowX: 'hidden',
          overflowY: 'auto',
          // The voice user panel covers the bottom of the window while it is shown.
          marginBottom: bottomPanelHeight > 0 ? bottomPanelHeight + 8 : 0,
        }}
      >
        <DirectMessagesButton active={dmActive} onPress={onSelectDirectMessages} />
        <ServerList
          servers={servers}
          activeServerId={activeServerId}
          onSelect={select}
          contextOptions={contextOptions}
          onReorder={reorderServers}
        />
        <AddServerButton onPress={() => setAdding(true)} />
      </nav>
      <AddServerDialog open={adding} onClose={() => setAdding(false)} onAddServer={onAddServer} identity={identity} />
      {pendingEntry && (
        <PendingRequestDialog
          key={pendingEntry.id}
          entry={pendingEntry}
          identity={identity}
          onClose={() => setPendingEntry(null)}
          onApproved={() => {
            updateServer(pendingEntry.id, { pending: false });
            setPendingEntry(null);
            onSelectServer({ ...pendingEntry, pending: false });
          }}
        />
      )}
      {removedEntry && (
        <RemovedFromServerDialog
          key={removedEntry.id}
          entry={removedEntry}
          identity={identity}
          onClose={() => setRemovedEntry(null)}
          onRemove={() => {
            deleteServer(removedEntry.url);
            setRemovedEntry(null);
          }}
          onRejoined={(pending) => {
            updateServer(removedEntry.id, { kicked: false, pending });
            setRemovedEntry(null);
            if (!pending) onSelectServer({ ...removedEntry, kicked: false, pending: false });
          }}
        />
      )}
    </>
  );
}
