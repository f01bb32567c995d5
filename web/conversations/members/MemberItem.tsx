import { memo, useRef } from 'react';
import { Isolate } from '../../foundation/shell/Isolate';
import { useAppStore } from '../../foundation/store/appStore';
import type { Identity } from '../../foundation/model';
import { PresenceDot } from '../../foundation/shell/PresenceDot';
import { useMemberDisplay } from '../../messages/timeline/member/useMemberDisplay';
import { COLOR, PLACEHOLDER_AVATAR, useHover } from '../../ui';
import { memberDisplayName } from './memberGroups';
import { useMemberInteractions, type MemberTarget } from '../../messages/timeline/member/memberInteraction';
import './members.css';

export interface MemberItemProps {
  serverUrl: string;
  publicKey: string;
  identity: Pick<Identity, 'publicKey' | 'username' | 'pfp'> | null;
  /** Offline members are drawn faint. */
  dimmed: boolean;
}

/**
 * One member's row (its look is in members.css; the pane places rows by its 48 px height and
 * 1 px margin above and below). Drawn again only when its own inputs, the member's entry or
 * presence, or its hover change: the pane hands it plain values and the identity it was handed.
 */
export const MemberItem = memo(function MemberItem({ serverUrl, publicKey, identity, dimmed }: MemberItemProps) {
  const display = useMemberDisplay(serverUrl, publicKey, identity);
  const presence = useAppStore((s) => s.presences[publicKey]) ?? 'offline';
  const interactions = useMemberInteractions();
  const [hovered, hover] = useHover();
  const rowRef = useRef<HTMLDivElement>(null);

  if (!identity) return null;
  if (!display) {
    return (
      <div data-member={publicKey} className="member-row-placeholder">
        <div />
      </div>
    );
  }

  const target: MemberTarget = { publicKey, serverUrl, user: display };
  const pressable = interactions !== null;
  return (
    <div
      ref={rowRef}
      data-member={publicKey}
      className="member-row"
      role={pressable ? 'button' : undefined}
      onClick={() => {
        const box = rowRef.current?.getBoundingClientRect();
        interactions?.openProfile(target, box);
      }}
      onContextMenu={(event) => interactions?.onContextMenu(target, event)}
      {...hover}
      style={{
        cursor: pressable ? 'pointer' : 'default',
        opacity: dimmed && !hovered ? 0.5 : 1,
        background: hovered ? COLOR.faint : undefined,
      }}
    >
      <div className="member-row-avatar">
        <img src={display.avatarUrl || PLACEHOLDER_AVATAR} alt="" />
        <PresenceDot status={presence} />
      </div>
      <span className="member-row-name">
        <Isolate>{memberDisplayName(display)}</Isolate>
      </span>
    </div>
  );
});
