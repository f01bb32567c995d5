// The profile card: who the member is, their roles, since when they are a member, the friend
// action and, for moderators, kick and ban.

import { useEffect, useLayoutEffect, useRef, useState, type CSSProperties } from 'react';
import { createPortal } from 'react-dom';
import { MOTION_EASE, MOTION_MS } from '../../foundation/motion/motionConstants';
import { popTransitionStyle } from '../../foundation/motion/popTransitionStyle';
import { useMotion } from '../../foundation/motion/useMotion';
import { usePresenceTransition } from '../../foundation/motion/usePresenceTransition';
import { useLayer } from '../../foundation/overlay/layerStack';
import { useExclusiveMenu } from '../../foundation/overlay/menuRegistry';
import { useLatestCallback } from '../../foundation/overlay/useLatestCallback';
import { PresenceDot } from '../../foundation/shell/PresenceDot';
import { COLOR, PLACEHOLDER_AVATAR } from '../../ui';
import { MemberRoleAssigner } from '../roles/MemberRoleAssigner';
import { CARD_HEIGHT_GUESS, CARD_WIDTH, cardPosition, type Rect } from './cardPlacement';
import type { FriendState, InteractionUser } from './moderationModel';
import { Isolate } from '../../foundation/shell/Isolate';

export interface UserProfileCardProps {
  open: boolean;
  anchor: Rect | null;
  serverUrl: string;
  user: InteractionUser;
  presence: string;
  canModerate: boolean;
  onKick?: () => void;
  onBan?: () => void;
  onClose(): void;
  isOwnCard: boolean;
  friendState: FriendState;
  onAddFriend(): void;
  onAcceptFriend?: () => void;
}

const RULE: CSSProperties = { border: 'none', borderTop: `1px solid ${COLOR.border}`, margin: '12px 0' };
const HEADING: CSSProperties = { fontSize: 11, fontWeight: 700, textTransform: 'uppercase', color: COLOR.muted, marginBottom: 6 };
const BUTTON: CSSProperties = { flex: 1, padding: '7px 10px', borderRadius: 6, border: 'none', fontSize: 13, fontWeight: 600, cursor: 'pointer' };

function joinedText(joinedAt: string | number): string | null {
  const date = new Date(joinedAt);
  if (Number.isNaN(date.getTime())) return null;
  return date.toLocaleDateString(undefined, { year: 'numeric', month: 'long', day: 'numeric' });
}

function FriendBlock({ state, onAdd, onAccept }: { state: FriendState; onAdd(): void; onAccept?: () => void }) {
  if (state === 'friends') return <div style={{ color: COLOR.green, fontWeight: 600, fontSize: 14 }}>Friends ✓</div>;
  if (state === 'pending-incoming') {
    return (
      <button type="button" onClick={onAccept} style={{ ...BUTTON, width: '100%', background: COLOR.green, color: '#fff' }}>
        Accept Friend Request
      </button>
    );
  }
  if (state === 'pending-outgoing') {
    return (
      <button type="button" disabled style={{ ...BUTTON, width: '100%', background: COLOR.raised, color: COLOR.muted, cursor: 'default' }}>
        Request Sent
      </button>
    );
  }
  return (
    <button type="button" onClick={onAdd} style={{ ...BUTTON, width: '100%', background: COLOR.primary, color: '#fff' }}>
      Add Friend
    </button>
  );
}

export function UserProfileCard(props: UserProfileCardProps) {
  const { open, anchor, serverUrl, user, presence, canModerate, onKick, onBan, onClose, isOwnCard, friendState, onAddFriend, onAcceptFriend } = props;
  const { duration } = useMotion();
  const exitMs = duration(MOTION_MS.cardOut);
  const { shouldRender, phase } = usePresenceTransition(open, exitMs);
  const cardRef = useRef<HTMLDivElement>(null);
  const [height, setHeight] = useState(CARD_HEIGHT_GUESS);
  const close = useLatestCallback(onClose);

  useExclusiveMenu(close, open);
  const zIndex = useLayer(open, close);

  useEffect(() => {
    if (!open) return undefined;
    const onDown = (event: MouseEvent) => {
      if (cardRef.current && event.target instanceof Node && cardRef.current.contains(event.target)) return;
      close();
    };
    // From the next tick on, so the press that opened the card does not close it.
    const timer = setTimeout(() => window.addEventListener('mousedown', onDown), 0);
    return () => {
      clearTimeout(timer);
      window.removeEventListener('mousedown', onDown);
    };
  }, [open, close]);

  useLayoutEffect(() => {
    const card = cardRef.current;
    if (!card) return undefined;
    const measure = () => setHeight(card.offsetHeight || CARD_HEIGHT_GUESS);
    measure();
    if (typeof ResizeObserver === 'undefined') return undefined;
    const observer = new ResizeObserver(measure);
    observer.observe(card);
    return () => observer.disconnect();
  }, [shouldRender]);

  if (!shouldRender || anchor === null) return null;
  const { left, top } = cardPosition(anchor, height, window.innerWidth, window.innerHeight);
  const joined = user.joinedAt !== undefined && user.joinedAt !== null && user.joinedAt !== '' ? joinedText(user.joinedAt) : null;
  const baseRole = user.role && user.role !== 'admin' ? user.role : null;

  return createPortal(
    <div
      ref={cardRef}
      data-profile-card={user.publicKey}
      onClick={(event) => event.stopPropagation()}
      style={{
        position: 'fixed',
        left,
        top,
        width: CARD_WIDTH,
        maxHeight: 'calc(100vh - 16px)',
        overflowY: 'auto',
        zIndex,
        borderRadius: 10,
        background: COLOR.background,
        border: `1px solid ${COLOR.border}`,
        boxShadow: '0 8px 24px rgba(0,0,0,0.45)',
        color: COLOR.text,
        transformOrigin: 'top',
        ...popTransitionStyle({
          phase,
          ms: phase === 'exiting' ? exitMs : duration(MOTION_MS.cardIn),
          enterEase: MOTION_EASE.enter,
          exitEase: MOTION_EASE.exit,
          originY: 'top',
          fromScale: 0.92,
        }),
      }}
    >
      <div style={{ height: 60, background: COLOR.primary }} />
      <div style={{ padding: '0 14px 14px' }}>
        <div style={{ position: 'relative', width: 60, height: 60, marginTop: -28 }}>
          <img
            src={user.avatarUrl || PLACEHOLDER_AVATAR}
            alt=""
            style={{ width: 60, height: 60, borderRadius: '50%', objectFit: 'cover', display: 'block', border: `3px solid ${COLOR.background}`, boxSizing: 'border-box' }}
          />
          <PresenceDot status={presence} style={{ position: 'absolute', right: 0, bottom: 0 }} />
        </div>
        <div data-card-name="" style={{ fontSize: 18, fontWeight: 700, marginTop: 6 }}>
          <Isolate>{user.nickname || user.username}</Isolate>
        </div>
        {user.nickname && (
          <div style={{ fontSize: 13, color: COLOR.muted }}>
            <Isolate>{user.username}</Isolate>
          </div>
        )}
        <hr style={RULE} />
        <div style={HEADING}>Roles</div>
        <div style={{ display: 'flex', flexWrap: 'wrap', gap: 4, alignItems: 'center' }}>
          {baseRole && (
            <span data-base-role="" style={{ fontSize: 12, padding: '1px 6px', borderRadius: 4, border: `1px solid ${COLOR.border}` }}>
              {baseRole}
            </span>
          )}
          <MemberRoleAssigner serverUrl={serverUrl} publicKey={user.publicKey} customRoles={user.customRoles ?? []} />
        </div>
        {joined && (
          <>
            <hr style={RULE} />
            <div style={HEADING}>Member Since</div>
            <div style={{ fontSize: 13 }}>{joined}</div>
          </>
        )}
        {!isOwnCard && (
          <>
            <hr style={RULE} />
            <FriendBlock state={friendState} onAdd={onAddFriend} onAccept={onAcceptFriend} />
          </>
        )}
        {canModerate && (onKick || onBan) && (
          <>
            <hr style={RULE} />
            <div style={{ display: 'flex', gap: 8 }}>
              {onKick && (
                <button type="button" onClick={onKick} style={{ ...BUTTON, background: COLOR.raised, color: COLOR.text }}>
                  Kick
                </button>
              )}
              {onBan && (
                <button type="button" onClick={onBan} style={{ ...BUTTON, background: COLOR.red, color: '#fff' }}>
                  Ban
                </button>
              )}
            </div>
          </>
        )}
      </div>
    </div>,
    document.body,
  );
}
