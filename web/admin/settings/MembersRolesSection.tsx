// The "Members & Roles" section: every member with their roles, given and taken in place.

import { useEffect, useRef, useState } from 'react';
import { useLayer } from '../../foundation/overlay/layerStack';
import { COLOR, useHover } from '../../ui';
import { getArray, sendJson } from '../common/adminRequests';
import { LoadFailed, Spinner } from '../common/AdminBits';
import { useLoad } from '../common/useLoad';
import { useUserInteraction } from '../interaction/UserInteractionProvider';
import type { InteractionUser } from '../interaction/moderationModel';
import { isAssignableRole } from '../roles/assignableRole';
import {
  baseRoleChip,
  memberCountText,
  readMembers,
  readRoles,
  withRoleAssigned,
  withRoleRemoved,
  type ListedMember,
  type ListedRole,
} from './membersRolesModel';
import { safeRoleColor } from '../../foundation/schemas/roleColor';

export const MEMBERS_TEXTS = {
  heading: 'Members & Roles',
  loading: 'Loading…',
  addRole: '+ Add role',
  addRoleTitle: 'Add role',
  noRoles: 'No roles to add',
  more: 'More actions',
  assignFailed: 'Could not assign role.',
  removeFailed: 'Could not remove role.',
  loadFailed: 'Could not load the members.',
} as const;

const PLACEHOLDER_PICTURE =
  'data:image/svg+xml,' + encodeURIComponent('<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32"><circle cx="16" cy="16" r="16" fill="#4a4d55"/><circle cx="16" cy="13" r="6" fill="#9a9ca3"/><path d="M5 28a11 9 0 0 1 22 0" fill="#9a9ca3"/></svg>');

interface Lists {
  members: ListedMember[];
  roles: ListedRole[];
}

export function MembersRolesSection({ serverUrl }: { serverUrl: string }) {
  const { loaded, retry, update } = useLoad<Lists>(async () => {
    const [members, roles] = await Promise.all([getArray(serverUrl, '/members'), getArray(serverUrl, '/roles')]);
    return { members: readMembers(members), roles: readRoles(roles) };
  }, serverUrl);
  const [error, setError] = useState<string | null>(null);
  const [openMenu, setOpenMenu] = useState<string | null>(null);

  const change = async (member: ListedMember, roleId: string, assign: boolean) => {
    setError(null);
    try {
      const answer = await sendJson(serverUrl, 'POST', `/roles/${encodeURIComponent(roleId)}/${assign ? 'assign' : 'unassign'}`, { publicKey: member.publicKey });
      if (!answer.ok) {
        setError(answer.error ?? (assign ? MEMBERS_TEXTS.assignFailed : MEMBERS_TEXTS.removeFailed));
        return;
      }
      update((lists) => ({
        ...lists,
        members: assign ? withRoleAssigned(lists.members, member.publicKey, roleId, lists.roles) : withRoleRemoved(lists.members, member.publicKey, roleId),
      }));
    } catch {
      // The request did not go through: nothing changed.
    }
  };

  return (
    <div data-settings-section="members">
      <h2 style={{ margin: 0, fontSize: 20 }}>{MEMBERS_TEXTS.heading}</h2>
      <div style={{ color: COLOR.muted, fontSize: 14, margin: '4px 0 12px' }}>
        {loaded.phase === 'ready' ? memberCountText(loaded.value.members.length) : loaded.phase === 'loading' ? MEMBERS_TEXTS.loading : null}
      </div>
      {error && <div role="alert" style={{ color: COLOR.red, fontSize: 13, marginBottom: 8 }}>{error}</div>}
      {loaded.phase === 'loading' && <Spinner />}
      {loaded.phase === 'failed' && <LoadFailed text={MEMBERS_TEXTS.loadFailed} onRetry={retry} />}
      {loaded.phase === 'ready' &&
        loaded.value.members.map((member) => (
          <MemberRoleRow
            key={member.publicKey}
            member={member}
            roles={loaded.value.roles}
            serverUrl={serverUrl}
            menuOpen={openMenu === member.publicKey}
            onToggleMenu={() => setOpenMenu((now) => (now === member.publicKey ? null : member.publicKey))}
            onCloseMenu={() => setOpenMenu((now) => (now === member.publicKey ? null : now))}
            onAssign={(roleId) => void change(member, roleId, true)}
            onRemove={(roleId) => void change(member, roleId, false)}
          />
        ))}
    </div>
  );
}

interface MemberRoleRowProps {
  member: ListedMember;
  roles: readonly ListedRole[];
  serverUrl: string;
  menuOpen: boolean;
  onToggleMenu(): void;
  onCloseMenu(): void;
  onAssign(roleId: string): void;
  onRemove(roleId: string): void;
}

export function MemberRoleRow({ member, roles, serverUrl, menuOpen, onToggleMenu, onCloseMenu, onAssign, onRemove }: MemberRoleRowProps) {
  const [hovered, hover] = useHover();
  const buttonRef = useRef<HTMLButtonElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const user: InteractionUser = {
    publicKey: member.publicKey,
    username: member.username,
    nickname: member.nickname,
    avatarUrl: member.pfp,
    role: member.role,
    customRoles: member.customRoles,
  };
  const { openProfile, onContextMenu } = useUserInteraction(member.publicKey, serverUrl, user);
  // Drawn inside the dialog's own box, so only its place on the stack (Escape) matters.
  useLayer(menuOpen, onCloseMenu);

  useEffect(() => {
    if (!menuOpen) return undefined;
    const onDown = (event: MouseEvent) => {
      const target = event.target as Node;
      if (!buttonRef.current?.contains(target) && !menuRef.current?.contains(target)) onCloseMenu();
    };
    document.addEventListener('mousedown', onDown);
    return () => document.removeEventListener('mousedown', onDown);
  }, [menuOpen, onCloseMenu]);

  const offered = roles.filter((role) => isAssignableRole(role) && !member.customRoles.some((held) => held.id === role.id));
  const chip = baseRoleChip(member.role);
  const openCard = (element: HTMLElement) => {
    const box = element.getBoundingClientRect();
    openProfile({ left: box.left, top: box.top, right: box.right });
  };

  return (
    <div
      data-member-row={member.publicKey}
      {...hover}
      onContextMenu={(event) => {
        event.preventDefault();
        onContextMenu(event);
      }}
      style={{ display: 'flex', alignItems: 'center', gap: 12, padding: '8px 6px', borderRadius: 6, background: hovered ? COLOR.faint : 'transparent' }}
    >
      <img
        src={member.pfp ?? PLACEHOLDER_PICTURE}
        alt=""
        onClick={(event) => openCard(event.currentTarget)}
        style={{ width: 32, height: 32, borderRadius: '50%', objectFit: 'cover', cursor: 'pointer' }}
      />
      <div style={{ flex: 1, minWidth: 0 }}>
        <div onClick={(event) => openCard(event.currentTarget)} style={{ fontWeight: 600, cursor: 'pointer' }}>
          {member.nickname ?? member.username}
        </div>
        <div style={{ display: 'flex', flexWrap: 'wrap', gap: 4, marginTop: 4, position: 'relative' }}>
          {chip && <RoleChip label={chip.label} color={chip.color} />}
          {member.customRoles.map((role) => (
            <RoleChip key={role.id} label={role.name} color={role.color} onRemove={() => onRemove(role.id)} />
          ))}
          <button
            ref={buttonRef}
            type="button"
            title={MEMBERS_TEXTS.addRoleTitle}
            onClick={onToggleMenu}
            style={{ fontSize: 12, padding: '0 6px', borderRadius: 4, border: `1px dashed ${COLOR.border}`, background: 'transparent', color: COLOR.muted, cursor: 'pointer' }}
          >
            {MEMBERS_TEXTS.addRole}
          </button>
          {menuOpen && (
            <div
              ref={menuRef}
              role="menu"
              style={{ position: 'absolute', top: '100%', zIndex: 5, minWidth: 160, marginTop: 4, padding: 4, borderRadius: 6, background: COLOR.raised, border: `1px solid ${COLOR.border}` }}
            >
              {offered.length === 0 ? (
                <div style={{ padding: 6, color: COLOR.muted, fontSize: 13 }}>{MEMBERS_TEXTS.noRoles}</div>
              ) : (
                offered.map((role) => (
                  <div
                    key={role.id}
                    role="menuitem"
                    onClick={() => {
                      onCloseMenu();
                      onAssign(role.id);
                    }}
                    style={{ display: 'flex', alignItems: 'center', gap: 8, padding: 6, fontSize: 13, cursor: 'pointer' }}
                  >
                    <span style={{ width: 10, height: 10, borderRadius: '50%', background: safeRoleColor(role.color) ?? undefined }} />
                    {role.name}
                  </div>
                ))
              )}
            </div>
          )}
        </div>
      </div>
      {hovered && (
        <button
          type="button"
          title={MEMBERS_TEXTS.more}
          onClick={(event) => onContextMenu(event)}
          style={{ background: 'transparent', border: 'none', color: COLOR.muted, fontSize: 18, cursor: 'pointer' }}
        >
          ⋮
        </button>
      )}
    </div>
  );
}

export function RoleChip({ label, color: given, onRemove }: { label: string; color: string; onRemove?: () => void }) {
  const color = safeRoleColor(given) ?? COLOR.muted;
  return (
    <span
      style={{
        display: 'inline-flex',
        alignItems: 'center',
        gap: 4,
        padding: '0 6px',
        fontSize: 12,
        borderRadius: 4,
        color,
        background: `${color}22`,
        border: `1px solid ${color}55`,
      }}
    >
      {label}
      {onRemove && (
        <button type="button" title={`Remove ${label} role`} onClick={onRemove} style={{ background: 'transparent', border: 'none', padding: 0, color, cursor: 'pointer' }}>
          ×
        </button>
      )}
    </span>
  );
}
