// The chips that stand for mentions of a member, a role and everyone.

import { IconAt } from '@tabler/icons-react';
import type { CSSProperties } from 'react';
import type { Identity } from '../../foundation/model';
import { COLOR, FONT_SIZE } from '../../ui';
import { useMemberInteraction } from '../timeline/member/memberInteraction';
import { useMemberDisplay } from '../timeline/member/useMemberDisplay';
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
  /**
   * False: someone who is not a member is not looked up at the server (a message the server only
   * relays must not tell it whom the text mentions); the page's member list still names members.
   */
  lookUpProfile?: boolean;
}

/** A user's mention; pressing it opens the user's card beside it, a right-click the member menu. */
export function MentionChip({ publicKey, serverUrl, identity, lookUpProfile = true }: MentionChipProps) {
  // A member by the server's member list, anyone else by their profile at the server.
  const user = useMemberDisplay(serverUrl, publicKey, identity, lookUpProfile);
  const interaction = useMemberInteraction(publicKey, serverUrl, user);
  return (
    <span
      data-mention={publicKey}
      data-pressable={interaction.pressable ? '' : undefined}
      onClick={interaction.pressable ? (event) => interaction.openProfile(event.currentTarget.getBoundingClientRect()) : undefined}
      onContextMenu={interaction.pressable ? interaction.onContextMenu : undefined}
      style={{ ...CHIP, background: COLOR.lightBlue, color: COLOR.blue, cursor: interaction.pressable ? 'pointer' : undefined }}
    >
      @<Isolate>{mentionName(publicKey, user ?? undefined, identity)}</Isolate>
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
