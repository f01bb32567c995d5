import { useRef, useState } from 'react';
import { useAppStore } from '../../foundation/store/appStore';
import type { Identity } from '../../foundation/store/types';
import { PresenceDot } from '../../foundation/shell/PresenceDot';
import { useMemberDisplay } from '../../messages/timeline/member/useMemberDisplay';
import { PLACEHOLDER_AVATAR } from '../../messages/timeline/row/placeholderAvatar';
import { COLOR } from '../../messages/theme';
import { memberDisplayName } from './memberGroups';
import { useMemberInteractions, type MemberTarget } from './memberInteraction';

const AVATAR_PX = 40;

export interface MemberItemProps {
  serverUrl: string;
  publicKey: string;
  identity: Pick<Identity, 'publicKey' | 'username' | 'pfp'> | null;
  /** Offline members are drawn faint. */
  dimmed: boolean;
}

export function MemberItem({ serverUrl, publicKey, identity, dimmed }: MemberItemProps) {
  const display = useMemberDisplay(serverUrl, publicKey, identity);
  const presence = useAppStore((s) => s.presences[publicKey]) ?? 'offline';
  const interactions = useMemberInteractions();
  const [hovered, setHovered] = useState(false);
  const rowRef = useRef<HTMLDivElement>(null);

  if (!identity) return null;
  if (!display) {
    return (
      <div data-member={publicKey} style={{ padding: '4px 8px' }}>
        <div style={{ width: AVATAR_PX, height: AVATAR_PX, borderRadius: '50%', background: COLOR.raised }} />
      </div>
    );
  }

  const target: MemberTarget = { publicKey, serverUrl, user: display };
  const pressable = interactions !== null;
  return (
    <div
      ref={rowRef}
      data-member={publicKey}
      role={pressable ? 'button' : undefined}
      onClick={() => {
        const box = rowRef.current?.getBoundingClientRect();
        interactions?.openProfile(target, box);
      }}
      onContextMenu={(event) => interactions?.onContextMenu(target, event)}
      onMouseEnter={() => setHovered(true)}
      onMouseLeave={() => setHovered(false)}
      style={{
        display: 'flex',
        alignItems: 'center',
        gap: 10,
        margin: '1px 8px',
        padding: '4px 8px',
        borderRadius: 6,
        cursor: pressable ? 'pointer' : 'default',
        userSelect: 'none',
        WebkitUserSelect: 'none',
        opacity: dimmed && !hovered ? 0.5 : 1,
        background: hovered ? COLOR.faint : 'transparent',
      }}
    >
      <div style={{ position: 'relative', width: AVATAR_PX, height: AVATAR_PX, flexShrink: 0 }}>
        <img
          src={display.avatarUrl || PLACEHOLDER_AVATAR}
          alt=""
          style={{ width: AVATAR_PX, height: AVATAR_PX, borderRadius: '50%', objectFit: 'cover', display: 'block' }}
        />
        <PresenceDot status={presence} style={{ position: 'absolute', right: -1, bottom: -1 }} />
      </div>
      <span
        style={{
          minWidth: 0,
          fontWeight: 700,
          fontSize: 14,
          color: COLOR.text,
          whiteSpace: 'nowrap',
          overflow: 'hidden',
          textOverflow: 'ellipsis',
        }}
      >
        {memberDisplayName(display)}
      </span>
    </div>
  );
}
