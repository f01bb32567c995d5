// Removal from a server ("KICKED", "BANNED") must reach the rail whichever server is on screen,
// so every joined server gets its own listener; the active server's dispatch leaves these two
// events alone, and each is applied once.

import type { ServerSocketMessage } from '../session/socketMessages';
import { useAuthenticatedServerSocket } from '../session/useAuthenticatedServerSocket';
import { useAppStore } from '../store/appStore';
import type { ServerEntry } from '../model';
import { membershipActions } from './liveEvents';

export interface MembershipWatchersProps {
  servers: readonly ServerEntry[];
  updateServer(id: string, partial: Partial<ServerEntry>): void;
  deleteServer(url: string): void;
}

interface MembershipListenerProps extends MembershipWatchersProps {
  serverUrl: string;
}

export function applyMembershipEvent(
  serverUrl: string,
  message: ServerSocketMessage,
  { servers, updateServer, deleteServer }: MembershipWatchersProps,
): void {
  const store = useAppStore.getState();
  const actions = membershipActions(
    message as unknown as Record<string, unknown>,
    serverUrl,
    servers,
    store.activeServerUrl,
  );
  for (const action of actions) {
    switch (action.kind) {
      case 'clearActiveServer':
        store.setActiveServerUrl(null);
        break;
      case 'markKicked':
        updateServer(action.id, { kicked: true, pending: false });
        break;
      case 'deleteServer':
        deleteServer(action.url);
        break;
    }
  }
}

function MembershipListener(props: MembershipListenerProps) {
  const { serverUrl } = props;
  useAuthenticatedServerSocket(serverUrl, (message) => applyMembershipEvent(serverUrl, message, props));
  return null;
}

/** Draws nothing; one listener per saved server that is not pending. */
export function MembershipWatchers(props: MembershipWatchersProps) {
  return (
    <>
      {props.servers
        .filter((server) => !server.pending)
        .map((server) => (
          <MembershipListener key={server.url} serverUrl={server.url} {...props} />
        ))}
    </>
  );
}
