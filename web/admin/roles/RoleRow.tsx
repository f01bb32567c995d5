// One row of the Roles section's list: grip, colour swatch with the native colour picker, the
// name, the fixed/built-in tag and the delete button. Colour and name are held locally and written
// to the working list when their field loses focus.

import { IconGripVertical, IconTrash } from '@tabler/icons-react';
import { useEffect, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { COLOR } from '../../ui';
import { fixedRoleName } from './roleOrder';
import type { EditableRole, RolePowers } from './rolesModel';
import { safeRoleColor } from '../../foundation/schemas/roleColor';

export const ROLE_ROW_TEXTS = { fixed: 'fixed', builtIn: 'built-in', remove: 'Remove role' } as const;

export interface RoleRowProps {
  role: EditableRole;
  index: number;
  powers: RolePowers;
  selected: boolean;
  dropTarget: boolean;
  onSelect(): void;
  onColor(color: string): void;
  onName(name: string): void;
  onRemove(): void;
  onGripDown(event: ReactPointerEvent<HTMLElement>): void;
}

export function RoleRow({ role, index, powers, selected, dropTarget, onSelect, onColor, onName, onRemove, onGripDown }: RoleRowProps) {
  const [color, setColor] = useState(role.color);
  const [name, setName] = useState(role.name);
  useEffect(() => {
    setColor(role.color);
    setName(role.name);
  }, [role.id, role.color, role.name]);

  const fixed = fixedRoleName(role) !== null;
  return (
    <div
      data-role-row={role.id}
      data-role-index={index}
      aria-selected={selected}
      onClick={onSelect}
      style={{
        display: 'flex',
        alignItems: 'center',
        gap: 8,
        padding: '6px 8px',
        borderRadius: 6,
        cursor: 'pointer',
        opacity: powers.recolour ? 1 : fixed ? 0.75 : 0.55,
        background: selected ? COLOR.raisedHover : 'transparent',
        borderTop: dropTarget ? `2px solid ${COLOR.primary}` : '2px solid transparent',
      }}
    >
      <span
        data-role-grip={powers.drag ? '' : undefined}
        onPointerDown={powers.drag ? onGripDown : undefined}
        style={{ width: 16, display: 'inline-flex', color: COLOR.muted, cursor: powers.drag ? 'grab' : 'default', touchAction: 'none' }}
      >
        {powers.drag && !fixed && <IconGripVertical size={16} />}
      </span>
      <span style={{ position: 'relative', width: 22, height: 22, flex: 'none', borderRadius: '50%', background: safeRoleColor(color) ?? undefined }}>
        {powers.recolour && (
          <input
            type="color"
            aria-label={`Colour of ${role.name}`}
            value={color}
            onClick={(event) => event.stopPropagation()}
            onChange={(event) => setColor(event.target.value)}
            onBlur={() => color !== role.color && onColor(color)}
            style={{ position: 'absolute', inset: 0, width: '100%', height: '100%', opacity: 0, cursor: 'pointer', border: 'none', padding: 0 }}
          />
        )}
      </span>
      {powers.rename ? (
        <input
          aria-label={`Name of ${role.name}`}
          value={name}
          onChange={(event) => setName(event.target.value)}
          onBlur={() => name !== role.name && onName(name)}
          style={{
            flex: 1,
            minWidth: 0,
            padding: '3px 6px',
            borderRadius: 4,
            border: `1px solid ${COLOR.border}`,
            background: COLOR.raised,
            color: COLOR.text,
            fontWeight: selected ? 700 : 400,
          }}
        />
      ) : (
        <span style={{ flex: 1, minWidth: 0, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap', fontWeight: selected ? 700 : 400 }}>
          <bdi>{role.name}</bdi>
        </span>
      )}
      {role.isBuiltIn && <span style={{ fontSize: 11, color: COLOR.muted }}>{fixed ? ROLE_ROW_TEXTS.fixed : ROLE_ROW_TEXTS.builtIn}</span>}
      {powers.remove && (
        <button
          type="button"
          title={ROLE_ROW_TEXTS.remove}
          aria-label={ROLE_ROW_TEXTS.remove}
          onClick={(event) => {
            event.stopPropagation();
            onRemove();
          }}
          style={{ border: 'none', background: 'none', color: COLOR.muted, cursor: 'pointer', display: 'inline-flex', padding: 2 }}
        >
          <IconTrash size={15} />
        </button>
      )}
    </div>
  );
}
