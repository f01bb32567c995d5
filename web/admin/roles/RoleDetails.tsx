// The right side of the Roles section: the selected role's display options and permissions.

import { COLOR } from '../../ui';
import { permissionLabel } from '../permissions/permissionLabels';
import { fixedRoleName, type RoleViewer } from './roleOrder';
import { canTogglePermission, type EditableRole, type RolePowers } from './rolesModel';
import { safeRoleColor } from '../../foundation/schemas/roleColor';

export const ROLE_DETAIL_TEXTS = {
  ownerLocked: '(all permissions, cannot be changed)',
  memberLocked: '(no permissions — the default status for a plain member)',
  outranked: "(you don't outrank this role)",
  builtInDisplayStart: "Built-in roles can't be shown separately in the member list. If you want a section like this for ",
  builtInDisplayMiddle: ', create a custom ',
  builtInDisplayEnd: " and position it where you'd like it to appear.",
  cosmeticBold: 'Cosmetic role',
  hoist: 'Display separately',
  hoistHint: 'Members with this role get their own labeled section in the member list, instead of just Online/Offline.',
  cosmetic: 'Cosmetic role',
  cosmeticHint: 'Purely decorative — always shown in its own group, and holds no permissions.',
  cosmeticNote: 'Cosmetic roles are labels only. Turn off \u201cCosmetic role\u201d above to give this role permissions.',
  notHeld: "You can't grant a permission you don't hold yourself",
} as const;

export interface RoleDetailsProps {
  role: EditableRole;
  powers: RolePowers;
  viewer: RoleViewer;
  permissionIds: readonly string[];
  onDisplay(next: 'none' | 'hoist'): void;
  onCosmetic(on: boolean): void;
  onPermission(id: string): void;
}

/** Why the role's permissions cannot be changed, for every role whose permissions cannot be. */
function lockedNote(role: EditableRole, powers: RolePowers): string | null {
  if (powers.permissions) return null;
  const fixed = fixedRoleName(role);
  if (fixed === 'Owner') return ROLE_DETAIL_TEXTS.ownerLocked;
  if (fixed === 'Member') return ROLE_DETAIL_TEXTS.memberLocked;
  return ROLE_DETAIL_TEXTS.outranked;
}

export function RoleDetails({ role, powers, viewer, permissionIds, onDisplay, onCosmetic, onPermission }: RoleDetailsProps) {
  const cosmetic = role.display === 'cosmetic';
  const note = lockedNote(role, powers);
  const isOwner = fixedRoleName(role) === 'Owner';
  return (
    <div data-role-details={role.id} style={{ flex: 1, minWidth: 0 }}>
      <div style={{ display: 'flex', alignItems: 'center', gap: 8, marginBottom: 10 }}>
        <span style={{ width: 12, height: 12, borderRadius: '50%', background: safeRoleColor(role.color) ?? undefined }} />
        <strong>
          <bdi>{role.name}</bdi>
        </strong>
        {note && <span style={{ color: COLOR.muted, fontSize: 13 }}>{note}</span>}
      </div>
      {role.isBuiltIn ? (
        <div style={{ color: COLOR.muted, fontSize: 13, marginBottom: 12 }}>
          {ROLE_DETAIL_TEXTS.builtInDisplayStart}
          <bdi>{role.name}</bdi>
          {ROLE_DETAIL_TEXTS.builtInDisplayMiddle}
          <strong>{ROLE_DETAIL_TEXTS.cosmeticBold}</strong>
          {ROLE_DETAIL_TEXTS.builtInDisplayEnd}
        </div>
      ) : (
        <div style={{ opacity: powers.display ? 1 : 0.5, marginBottom: 12 }}>
          <label style={{ display: 'flex', gap: 8, alignItems: 'flex-start', marginBottom: 6 }}>
            <input
              type="checkbox"
              data-role-option="hoist"
              checked={role.display !== 'none'}
              disabled={!powers.display || cosmetic}
              onChange={() => onDisplay(role.display === 'none' ? 'hoist' : 'none')}
            />
            <span>
              <div>{ROLE_DETAIL_TEXTS.hoist}</div>
              <div style={{ color: COLOR.muted, fontSize: 12 }}>{ROLE_DETAIL_TEXTS.hoistHint}</div>
            </span>
          </label>
          <label style={{ display: 'flex', gap: 8, alignItems: 'flex-start' }}>
            <input type="checkbox" data-role-option="cosmetic" checked={cosmetic} disabled={!powers.display} onChange={() => onCosmetic(!cosmetic)} />
            <span>
              <div>{ROLE_DETAIL_TEXTS.cosmetic}</div>
              <div style={{ color: COLOR.muted, fontSize: 12 }}>{ROLE_DETAIL_TEXTS.cosmeticHint}</div>
            </span>
          </label>
        </div>
      )}
      {cosmetic && <div style={{ color: COLOR.muted, fontSize: 13, marginBottom: 8 }}>{ROLE_DETAIL_TEXTS.cosmeticNote}</div>}
      <div data-role-permissions="" style={{ opacity: powers.permissions ? 1 : 0.5, display: 'flex', flexDirection: 'column', gap: 4 }}>
        {permissionIds.map((id) => {
          const allowed = canTogglePermission(role, powers, viewer, id);
          const notHeld = powers.permissions && !allowed;
          return (
            <label key={id} title={notHeld ? ROLE_DETAIL_TEXTS.notHeld : undefined} style={{ display: 'flex', gap: 8, alignItems: 'center', opacity: notHeld ? 0.5 : 1 }}>
              <input type="checkbox" data-permission={id} checked={isOwner || role.permissions.includes(id)} disabled={!allowed} onChange={() => onPermission(id)} />
              <span>{permissionLabel(id)}</span>
            </label>
          );
        })}
      </div>
    </div>
  );
}
