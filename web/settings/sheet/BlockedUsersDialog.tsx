// The users blocked on the joined servers, one entry per server, each with "Unblock".

import { useEffect, useState } from 'react';
import { fetchBlockedUsers, unblockUser } from '../../foundation/session/endpoints';
import { Dialog } from '../../foundation/overlay/Dialog';
import { Isolate } from '../../foundation/shell/Isolate';
import type { ServerEntry } from '../../foundation/model';
import { COLOR, PLACEHOLDER_AVATAR } from '../../ui';
import { loadBlockedUsers, type BlockedEntry } from './settingsRules';

/** A name of any length stays on one line and is cut at the entry's edge. */
const ONE_LINE = { display: 'block', overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' } as const;

export interface BlockedUsersDialogProps {
  open: boolean;
  onClose(): void;
  servers: readonly ServerEntry[];
}

export function BlockedUsersDialog({ open, onClose, servers }: BlockedUsersDialogProps) {
  const [entries, setEntries] = useState<BlockedEntry[]>([]);
  const [loading, setLoading] = useState(false);

  useEffect(() => {
    if (!open) return undefined;
    let current = true;
    setLoading(true);
    void loadBlockedUsers(servers, fetchBlockedUsers).then((list) => {
      if (!current) return;
      setEntries(list);
      setLoading(false);
    });
    return () => {
      current = false;
    };
  }, [open, servers]);

  const unblock = async (entry: BlockedEntry) => {
    try {
      await unblockUser(entry.serverUrl, entry.publicKey);
      setEntries((list) => list.filter((e) => e.serverUrl !== entry.serverUrl || e.publicKey !== entry.publicKey));
    } catch (error) {
      console.error('Failed to unblock user', error);
    }
  };

  return (
    <Dialog
      open={open}
      onClose={onClose}
      title="Blocked Users"
      description="Blocked users can't send you friend requests or messages until unblocked."
      width={420}
    >
      <div data-blocked-users="" style={{ maxHeight: 360, overflowY: 'auto', display: 'flex', flexDirection: 'column', gap: 8 }}>
        {loading && <span style={{ color: COLOR.muted }}>Loading…</span>}
        {!loading && entries.length === 0 && <span style={{ color: COLOR.muted }}>No blocked users.</span>}
        {!loading &&
          entries.map((entry) => (
            <div key={`${entry.serverUrl} ${entry.publicKey}`} data-blocked-user={entry.publicKey} style={{ display: 'flex', alignItems: 'center', gap: 10 }}>
              <img src={entry.pfp ?? PLACEHOLDER_AVATAR} alt="" width={32} height={32} style={{ borderRadius: '50%', objectFit: 'cover' }} />
              <div style={{ flex: 1, minWidth: 0, display: 'flex', flexDirection: 'column' }}>
                <Isolate style={ONE_LINE}>{entry.username}</Isolate>
                <Isolate style={{ ...ONE_LINE, fontSize: 12, color: COLOR.muted }}>{entry.serverName}</Isolate>
              </div>
              <button
                type="button"
                onClick={() => void unblock(entry)}
                style={{ padding: '4px 10px', border: `1px solid ${COLOR.border}`, borderRadius: 6, background: 'transparent', color: COLOR.text, cursor: 'pointer' }}
              >
                Unblock
              </button>
            </div>
          ))}
      </div>
    </Dialog>
  );
}
