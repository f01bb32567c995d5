// The role block of the profile card: the member's custom roles, and for holders of
// `manage_roles` the means to give and take them. A change shows at once and is undone when the
// server does not agree.

import { IconX } from '@tabler/icons-react';
import { useEffect, useMemo, useState } from 'react';
import { useLayer } from '../../foundation/overlay/layerStack';
import { useServerRoles } from '../../foundation/root/useServerRoles';
import { authedFetch } from '../../foundation/session/apiClient';
import { COLOR } from '../../ui';
import { useHasPermission } from '../permissions/permissions';
import { isAssignableRole } from './assignableRole';
import { Isolate } from '../../foundation/shell/Isolate';
import { safeRoleColor } from '../../foundation/schemas/roleColor';

export interface MemberRoleAssignerProps {
  serverUrl: string;
  publicKey: string;
  customRoles: readonly { id: string; name: string; color: string }[];
}

async function sendRoleChange(serverUrl: string, roleId: string, assign: boolean, publicKey: string): Promise<boolean> {
  try {
    const path = `/roles/${encodeURIComponent(roleId)}/${assign ? 'assign' : 'unassign'}`;
    const response = await authedFetch(serverUrl, path, { method: 'POST', body: JSON.stringify({ publicKey }) });
    return response.ok;
  } catch {
    return false;
  }
}

function flipped(set: ReadonlySet<string>, id: string): Set<string> {
  const next = new Set(set);
  if (next.has(id)) next.delete(id);
  else next.add(id);
  return next;
}

export function MemberRoleAssigner({ serverUrl, publicKey, customRoles }: MemberRoleAssignerProps) {
  const roles = useServerRoles(serverUrl);
  const canManage = useHasPermission(serverUrl, 'manage_roles');
  const heldKey = customRoles.map((r) => r.id).join('\n');
  const [held, setHeld] = useState<ReadonlySet<string>>(() => new Set(customRoles.map((r) => r.id)));
  const [inFlight, setInFlight] = useState<ReadonlySet<string>>(() => new Set());
  const [listOpen, setListOpen] = useState(false);
  // Drawn inside the card, so only its place on the stack (Escape closes the list first) matters.
  useLayer(listOpen, () => setListOpen(false));

  useEffect(() => {
    setHeld(new Set(heldKey ? heldKey.split('\n') : []));
  }, [publicKey, heldKey]);

  const offered = useMemo(() => roles.filter(isAssignableRole), [roles]);
  const heldRoles = offered.filter((role) => held.has(role.id));
  const addable = offered.filter((role) => !held.has(role.id));

  const toggle = async (roleId: string) => {
    if (inFlight.has(roleId)) return;
    const wasHeld = held.has(roleId);
    setInFlight((s) => new Set(s).add(roleId));
    setHeld((s) => flipped(s, roleId));
    const agreed = await sendRoleChange(serverUrl, roleId, !wasHeld, publicKey);
    if (!agreed) setHeld((s) => flipped(s, roleId));
    setInFlight((s) => {
      const next = new Set(s);
      next.delete(roleId);
      return next;
    });
  };

  const chip = (role: { id: string; name: string; color: string }) => {
    const color = safeRoleColor(role.color) ?? COLOR.muted;
    return (
      <span
        key={role.id}
        data-role-chip={role.id}
        style={{
          display: 'inline-flex',
          alignItems: 'center',
          gap: 4,
          padding: '1px 6px',
          borderRadius: 4,
          border: `1px solid ${color}`,
          color: canManage ? COLOR.text : color,
          fontSize: 12,
          opacity: inFlight.has(role.id) ? 0.5 : 1,
        }}
      >
        <Isolate>{role.name}</Isolate>
        {canManage && (
          <button
            type="button"
            title={`Remove ${role.name} role`}
            onClick={() => void toggle(role.id)}
            style={{ border: 'none', background: 'none', padding: 0, color, cursor: 'pointer', display: 'inline-flex' }}
          >
            <IconX size={12} />
          </button>
        )}
      </span>
    );
  };

  return (
    <div style={{ display: 'flex', flexWrap: 'wrap', gap: 4, alignItems: 'center' }}>
      {heldRoles.map(chip)}
      {canManage && (
        <span style={{ position: 'relative' }}>
          <button
            type="button"
            onClick={() => setListOpen((o) => !o)}
            style={{ border: `1px dashed ${COLOR.border}`, background: 'none', color: COLOR.muted, borderRadius: 4, fontSize: 12, padding: '1px 6px', cursor: 'pointer' }}
          >
            Add role
          </button>
          {listOpen && (
            <div
              role="listbox"
              style={{
                position: 'absolute',
                top: '100%',
                left: 0,
                zIndex: 1,
                marginTop: 4,
                minWidth: 160,
                maxHeight: 180,
                overflowY: 'auto',
                background: COLOR.raised,
                border: `1px solid ${COLOR.border}`,
                borderRadius: 6,
                padding: 4,
              }}
            >
              {addable.length === 0 ? (
                <div style={{ fontSize: 12, color: COLOR.muted, padding: 4 }}>No more roles to add</div>
              ) : (
                addable.map((role) => (
                  <button
                    key={role.id}
                    type="button"
                    role="option"
                    aria-selected={false}
                    onClick={() => void toggle(role.id)}
                    style={{
                      display: 'flex',
                      alignItems: 'center',
                      gap: 6,
                      width: '100%',
                      border: 'none',
                      background: 'none',
                      color: COLOR.text,
                      padding: '4px 6px',
                      cursor: 'pointer',
                      fontSize: 13,
                      opacity: inFlight.has(role.id) ? 0.5 : 1,
                    }}
                  >
                    <span style={{ width: 8, height: 8, borderRadius: '50%', background: safeRoleColor(role.color) ?? undefined }} />
                    <Isolate>{role.name}</Isolate>
                  </button>
                ))
              )}
            </div>
          )}
        </span>
      )}
    </div>
  );
}
