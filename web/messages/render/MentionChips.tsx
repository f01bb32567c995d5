// The chips that stand for mentions of a member, a role and everyone.

import { IconAt } from '@tabler/icons-react';
import { useMemo, type CSSProperties } from 'react';
import { useAppStore } from '../../foundation/store/appStore';
import type { Identity } from '../../foundation/store/types';
import { COLOR, FONT_SIZE } from '../theme';
import { useMemberInteraction } from '../timeline/member/memberInteraction';
import { memberByKey } from '../timeline/member/memberIndex';
import { memberDisplay } from '../timeline/member/useMemberDisplay';
import { mentionName } from './mentionLabel';
import { safeRoleColor } from './roleColor';
import { Isolate } from '../../foundation/shell/Isolate';

const CHIP: CSSProperties = {
  display: 'inline-flex',
  alignItems: 'center',
  // A box in the line of text, centred on it.
  verticalAlign: 'middle',
  maxWidth: '100%',
  margin: '0 1px',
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

/** A member's mention; pressing it opens the member's card beside it, a right-click the member menu. */
export function MentionChip({ publicKey, serverUrl, identity }: MentionChipProps) {
  const member = useAppStore((s) => memberByKey(s.members[serverUrl], publicKey));
  // Only a member of the server is resolved; a mention of anyone else is plain text.
  const user = useMemo(() => (member ? memberDisplay(member) : null), [member]);
  const interaction = useMemberInteraction(publicKey, serverUrl, user);
  return (
    <span
      data-mention={publicKey}
      data-pressable={interaction.pressable ? '' : undefined}
      onClick={interaction.pressable ? (event) => interaction.openProfile(event.currentTarget.getBoundingClientRect()) : undefined}
      onContextMenu={interaction.pressable ? interaction.onContextMenu : undefined}
      style={{ ...CHIP, background: COLOR.lightBlue, color: COLOR.blue, cursor: interaction.pressable ? 'pointer' : undefined }}
    >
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
