// The chips that stand for mentions of a member, a role and everyone.

import { IconAt } from '@tabler/icons-react';
import type { CSSProperties } from 'react';
import { useAppStore } from '../../foundation/store/appStore';
import type { Identity } from '../../foundation/store/types';
import { COLOR, FONT_SIZE } from '../theme';
import { mentionName } from './mentionLabel';
import { safeRoleColor } from './roleColor';
import { Isolate } from '../../foundation/shell/Isolate';

const CHIP: CSSProperties = {
  display: 'inline-flex',
  alignItems: 'center',
  gap: 2,
  padding: '0 4px',
  borderRadius: 4,
  fontSize: FONT_SIZE[3],
  fontWeight: 600,
  whiteSpace: 'nowrap',
};

export interface MentionChipProps {
  publicKey: string;
  serverUrl: string;
  identity: Pick<Identity, 'publicKey' | 'username'> | null;
}

export function MentionChip({ publicKey, serverUrl, identity }: MentionChipProps) {
  const member = useAppStore((s) => s.members[serverUrl]?.find((m) => m.publicKey === publicKey));
  return (
    <span data-mention={publicKey} style={{ ...CHIP, background: COLOR.lightBlue, color: COLOR.blue }}>
      @<Isolate>{mentionName(publicKey, member, identity)}</Isolate>
    </span>
  );
}

export interface RoleMentionChipProps {
  name: string;
  color: string | null;
}

export function RoleMentionChip({ name, color }: RoleMentionChipProps) {
  // Only a plain "#rrggbb" from the server is used in a style.
  const safe = safeRoleColor(color);
  const colours = safe ? { background: `${safe}33`, color: safe } : { background: COLOR.lightPurple, color: COLOR.purple };
  return (
    <span data-role-mention={name} style={{ ...CHIP, ...colours }}>
      @<Isolate>{name}</Isolate>
    </span>
  );
}

export function EveryoneMentionChip() {
  return (
    <span data-everyone-mention="" style={{ ...CHIP, background: COLOR.lightBlue, color: COLOR.blue }}>
      <IconAt size={13} />
      everyone
    </span>
  );
}
