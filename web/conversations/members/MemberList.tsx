// The member pane beside a server's chat: members grouped by the roles shown apart, then online,
// then offline.

import { useMemo } from 'react';
import { useServerRoles } from '../../foundation/root/useServerRoles';
import { useAppStore } from '../../foundation/store/appStore';
import type { Identity, ServerMember } from '../../foundation/store/types';
import { COLOR } from '../../messages/theme';
import { groupMembers, memberPaneRows } from './memberGroups';
import { MemberItem } from './MemberItem';

export const MEMBER_PANE_WIDTH = 240;

export interface MemberListProps {
  /** The server's members, in store order. */
  members: readonly ServerMember[];
  serverUrl: string;
  identity: Pick<Identity, 'publicKey' | 'username' | 'pfp'> | null;
}

export function MemberList({ members, serverUrl, identity }: MemberListProps) {
  const roles = useServerRoles(serverUrl);
  const presences = useAppStore((s) => s.presences);
  const rows = useMemo(() => memberPaneRows(groupMembers(members, presences, roles)), [members, presences, roles]);

  return (
    <div
      className="member-pane"
      data-member-pane={serverUrl}
      style={{ width: MEMBER_PANE_WIDTH, minWidth: MEMBER_PANE_WIDTH, height: '100%', background: '#1e1e1e', display: 'flex', flexDirection: 'column' }}
    >
      <div className="member-pane-scroll" style={{ flex: 1, minHeight: 0, overflowY: 'auto', padding: '4px 0 12px' }}>
        {rows.map((row, index) =>
          row.kind === 'header' ? (
            <div
              key={row.key}
              data-member-group={row.key.slice('header-'.length)}
              style={{
                margin: `${index === 0 ? 0 : 12}px 16px 4px`,
                fontSize: 11,
                fontWeight: 700,
                letterSpacing: 0.5,
                textTransform: 'uppercase',
                color: row.color ?? COLOR.muted,
                whiteSpace: 'nowrap',
                overflow: 'hidden',
                textOverflow: 'ellipsis',
              }}
            >
              {`${row.label} — ${row.count}`}
            </div>
          ) : (
            <MemberItem key={row.key} serverUrl={serverUrl} publicKey={row.member.publicKey} identity={identity} dimmed={row.dimmed} />
          ),
        )}
      </div>
    </div>
  );
}
