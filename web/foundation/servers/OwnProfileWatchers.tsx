// Watches the user's own profile on every joined server, whichever is on screen, and shows the
// warnings about it. One check of the own profile when a server's watcher starts (a change may
// have been made while this client was away), and one after every "PROFILE_UPDATED" about the user.

import { useEffect, useLayoutEffect } from 'react';
import { useAuthenticatedServerSocket } from '../session/useAuthenticatedServerSocket';
import { observeUserProfileAnswers } from '../session/userProfile';
import type { Identity, ServerEntry } from '../model';
import { ownProfileNoticeText, useOwnProfileNotices, type OwnProfileNotice } from './ownProfileNotices';
import { checkOwnProfile, handleOwnProfileEvent, reportOwnProfile, watchOwnProfileFor } from './ownProfileWatch';
import { TOKEN } from '../../ui';

export interface OwnProfileWatchersProps {
  identity: Identity;
  servers: readonly ServerEntry[];
}

function OwnProfileListener({ serverUrl }: { serverUrl: string }) {
  useAuthenticatedServerSocket(serverUrl, (message) => void handleOwnProfileEvent(serverUrl, message));
  useEffect(() => {
    void checkOwnProfile(serverUrl);
  }, [serverUrl]);
  return null;
}

function OwnProfileNoticeView({ notice, onDismiss }: { notice: OwnProfileNotice; onDismiss(): void }) {
  const { title, body } = ownProfileNoticeText(notice);
  return (
    <div
      role="alert"
      data-own-profile-notice={notice.serverUrl}
      style={{
        display: 'flex',
        alignItems: 'flex-start',
        gap: 12,
        padding: '8px 16px',
        background: TOKEN.problemBackground,
        color: TOKEN.problem,
        fontSize: 14,
      }}
    >
      <div style={{ flex: 1 }}>
        <div style={{ fontWeight: 600 }}>{title}</div>
        <div>{body}</div>
      </div>
      <button type="button" onClick={onDismiss} style={{ flexShrink: 0 }}>
        Dismiss
      </button>
    </div>
  );
}

/** The warnings about the user's own profile, one per server, each dismissible. */
export function OwnProfileNotices() {
  const notices = useOwnProfileNotices((state) => state.notices);
  const dismiss = useOwnProfileNotices((state) => state.dismiss);
  return (
    <>
      {notices.map((notice) => (
        <OwnProfileNoticeView key={notice.serverUrl} notice={notice} onDismiss={() => dismiss(notice.serverUrl)} />
      ))}
    </>
  );
}

/** One listener per joined server that is not pending, and the warnings. */
export function OwnProfileWatchers({ identity, servers }: OwnProfileWatchersProps) {
  // A layout effect runs before the listeners' effects, so their first check knows the identity.
  useLayoutEffect(() => watchOwnProfileFor(identity, servers), [identity, servers]);
  useEffect(() => observeUserProfileAnswers((serverUrl, publicKey, answer) => reportOwnProfile(serverUrl, publicKey, answer)), []);
  return (
    <>
      {servers
        .filter((server) => !server.pending)
        .map((server) => (
          <OwnProfileListener key={server.url} serverUrl={server.url} />
        ))}
      <OwnProfileNotices />
    </>
  );
}
