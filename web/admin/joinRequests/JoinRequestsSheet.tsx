// The join-request sheet: members waiting for approval, each approved or denied in place.

import { IconCheck, IconX } from '@tabler/icons-react';
import { useState } from 'react';
import { ModalSheet } from '../../foundation/overlay/ModalSheet';
import { COLOR } from '../../ui';
import { getArray, sendJson } from '../common/adminRequests';
import { BUTTON_STYLE, LoadFailed, Spinner } from '../common/AdminBits';
import { useLoad } from '../common/useLoad';
import { decisionPath, readPendingMembers, requestDateText, type PendingMember } from './pendingMembers';

export const JOIN_REQUEST_TEXTS = {
  title: 'Join Requests',
  empty: 'No pending requests',
  emptyLine: 'New join requests will appear here.',
  approve: 'Approve',
  deny: 'Deny',
  loadFailed: 'Could not load the join requests.',
} as const;

export interface JoinRequestsSheetProps {
  open: boolean;
  onClose(): void;
  serverUrl: string;
  serverName: string;
}

export function JoinRequestsSheet({ open, onClose, serverUrl, serverName }: JoinRequestsSheetProps) {
  return (
    <ModalSheet open={open} onDismiss={onClose} height={0.6} label={JOIN_REQUEST_TEXTS.title}>
      <div>
        <div style={{ fontSize: 18, fontWeight: 700 }}>{JOIN_REQUEST_TEXTS.title}</div>
        <div style={{ fontSize: 13, color: COLOR.muted }}>{serverName}</div>
      </div>
      {open && <JoinRequestList serverUrl={serverUrl} />}
    </ModalSheet>
  );
}

/** Mounted each time the sheet opens, so the list is fetched at every opening. */
function JoinRequestList({ serverUrl }: { serverUrl: string }) {
  const { loaded, retry, update } = useLoad(async () => readPendingMembers(await getArray(serverUrl, '/members/pending')), serverUrl);
  const [deciding, setDeciding] = useState<ReadonlySet<string>>(new Set());

  const decide = async (member: PendingMember, decision: 'approve' | 'deny') => {
    setDeciding((now) => new Set(now).add(member.publicKey));
    try {
      const answer = await sendJson(serverUrl, 'POST', decisionPath(member.publicKey, decision));
      if (answer.ok) update((list) => list.filter((m) => m.publicKey !== member.publicKey));
    } catch {
      // The request did not go through: the row stays for another try.
    } finally {
      setDeciding((now) => {
        const next = new Set(now);
        next.delete(member.publicKey);
        return next;
      });
    }
  };

  if (loaded.phase === 'loading') return <Spinner />;
  if (loaded.phase === 'failed') return <LoadFailed text={JOIN_REQUEST_TEXTS.loadFailed} onRetry={retry} />;
  if (loaded.value.length === 0) {
    return (
      <div style={{ textAlign: 'center', padding: 24 }}>
        <div style={{ fontWeight: 600 }}>{JOIN_REQUEST_TEXTS.empty}</div>
        <div style={{ color: COLOR.muted, fontSize: 13, marginTop: 4 }}>{JOIN_REQUEST_TEXTS.emptyLine}</div>
      </div>
    );
  }
  return (
    <div role="list" style={{ overflowY: 'auto', flex: 1 }}>
      {loaded.value.map((member) => {
        const busy = deciding.has(member.publicKey);
        return (
          <div key={member.publicKey} role="listitem" data-join-request={member.publicKey} style={{ display: 'flex', alignItems: 'center', gap: 12, padding: '8px 0' }}>
            {member.pfp ? (
              <img src={member.pfp} alt="" style={{ width: 36, height: 36, borderRadius: '50%', objectFit: 'cover' }} />
            ) : (
              <div style={{ width: 36, height: 36, borderRadius: '50%', background: COLOR.raised, display: 'flex', alignItems: 'center', justifyContent: 'center', fontWeight: 700 }}>
                {member.username.charAt(0).toUpperCase()}
              </div>
            )}
            <div style={{ flex: 1, minWidth: 0 }}>
              <div style={{ fontWeight: 600, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>{member.username}</div>
              <div style={{ color: COLOR.muted, fontSize: 12 }}>{requestDateText(member.joinedAt)}</div>
            </div>
            <button type="button" disabled={busy} onClick={() => void decide(member, 'approve')} style={{ ...BUTTON_STYLE, background: 'var(--mantine-color-green-7, #37b24d)', display: 'flex', alignItems: 'center', gap: 4 }}>
              <IconCheck size={14} />
              {JOIN_REQUEST_TEXTS.approve}
            </button>
            <button type="button" disabled={busy} onClick={() => void decide(member, 'deny')} style={{ ...BUTTON_STYLE, background: 'var(--mantine-color-red-7, #f03e3e)', display: 'flex', alignItems: 'center', gap: 4 }}>
              <IconX size={14} />
              {JOIN_REQUEST_TEXTS.deny}
            </button>
          </div>
        );
      })}
    </div>
  );
}
