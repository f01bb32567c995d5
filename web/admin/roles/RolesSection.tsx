// The "Roles" section of the server settings dialog: the server's roles in order, edited in a
// working list that reaches the server only with "Save Changes". When the server's roles change
// elsewhere while the section is open, the edit is based on an old list: the section says so and
// saves nothing until the admin reloads. The list draws only the rows in view (roleListWindow.ts).

import { IconPlus } from '@tabler/icons-react';
import { useCallback, useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { Dialog } from '../../foundation/overlay/Dialog';
import { COLOR } from '../../ui';
import { BUTTON_STYLE, Spinner } from '../common/AdminBits';
import { useNotice } from '../common/useNotice';
import { RoleDetails } from './RoleDetails';
import { ROLE_LIST_MAX_HEIGHT, ROLE_ROW_HEIGHT, visibleRoleRows } from './roleListWindow';
import { RoleRow } from './RoleRow';
import { dropTarget, editRoles, firstEditableRoleId, rolePowers, saveProblem, type EditableRole, type RoleEdit } from './rolesModel';
import { EMPTY_LOAD, loadRolesSection, saveRoles, type RolesLoad } from './rolesRequests';
import { useRolesChangedElsewhere } from './useRolesChangedElsewhere';

/** How long "Saved!" stays. */
export const SAVED_NOTICE_MS = 2000;

export const ROLES_TEXTS = {
  heading: 'Roles',
  line: 'Drag to reorder — Owner stays on top, Member stays on bottom. You can only edit roles below your own rank.',
  add: 'Add Role',
  save: 'Save Changes',
  saving: 'Saving…',
  saved: 'Saved!',
  changedElsewhere: 'The roles were changed elsewhere while you were editing. Reload them before saving; your unsaved changes here will be lost.',
  reload: 'Reload Roles',
  cosmeticConfirm: 'Make Cosmetic',
  cancel: 'Cancel',
} as const;

export function cosmeticQuestion(name: string, count: number): { title: string; text: string } {
  const one = count === 1;
  return {
    title: `Make \u201c${name}\u201d cosmetic?`,
    text: `A cosmetic role is a label shown in its own member-list group and can't hold permissions. This one currently grants ${count} permission${one ? '' : 's'} — ${one ? 'it' : 'they'} will be cleared. Nothing is saved until you press Save Changes.`,
  };
}

interface Drag {
  from: number;
  target: number;
}

export function RolesSection({ serverUrl }: { serverUrl: string }) {
  const [phase, setPhase] = useState<'loading' | 'ready'>('loading');
  const [loaded, setLoaded] = useState<RolesLoad>(EMPTY_LOAD);
  const [roles, setRoles] = useState<EditableRole[]>([]);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [drag, setDrag] = useState<Drag | null>(null);
  const [askCosmetic, setAskCosmetic] = useState<string | null>(null);
  const [scrollTop, setScrollTop] = useState(0);
  const [notice, showNotice] = useNotice(SAVED_NOTICE_MS);
  const [attempt, setAttempt] = useState(0);
  const listRef = useRef<HTMLDivElement>(null);

  const elsewhere = useRolesChangedElsewhere(serverUrl);
  const { loaded: markLoaded } = elsewhere;
  const stale = elsewhere.stale;

  useEffect(() => {
    let current = true;
    setPhase('loading');
    loadRolesSection(serverUrl).then((load) => {
      if (!current) return;
      markLoaded(load.roles);
      setLoaded(load);
      setRoles(load.roles);
      setSelectedId(firstEditableRoleId(load.roles));
      setPhase('ready');
    });
    return () => {
      current = false;
    };
  }, [serverUrl, attempt, markLoaded]);

  const edit = useCallback((change: RoleEdit) => setRoles((list) => editRoles(list, change)), []);
  const viewer = loaded.viewer;

  const select = (id: string) => {
    setSelectedId(id);
    showNotice(null);
  };

  const add = () => {
    const id = crypto.randomUUID();
    edit({ kind: 'add', id });
    setSelectedId(id);
  };

  const remove = (id: string) => {
    edit({ kind: 'remove', id });
    if (selectedId === id) setSelectedId(null);
  };

  const save = async () => {
    const problem = saveProblem(roles);
    if (problem !== null) {
      showNotice({ text: problem, ok: false });
      return;
    }
    const sending = roles;
    setSaving(true);
    showNotice(null);
    elsewhere.saving(sending);
    const refusal = await saveRoles(serverUrl, sending);
    setSaving(false);
    if (refusal !== null) {
      elsewhere.refused(sending);
      showNotice({ text: refusal, ok: false });
      return;
    }
    showNotice({ text: ROLES_TEXTS.saved, ok: true });
  };

  const rowIndexAt = (clientY: number): number | null => {
    const rows = listRef.current?.querySelectorAll<HTMLElement>('[data-role-row]') ?? [];
    for (const row of rows) {
      const box = row.getBoundingClientRect();
      if (clientY >= box.top && clientY <= box.bottom) return Number(row.dataset.roleIndex);
    }
    return null;
  };

  const startDrag = (index: number) => (event: ReactPointerEvent<HTMLElement>) => {
    event.preventDefault();
    event.stopPropagation();
    try {
      event.currentTarget.setPointerCapture(event.pointerId);
    } catch {
      // Capture is only a convenience; the moves still arrive over the list.
    }
    setDrag({ from: index, target: index });
  };

  const moveDrag = (event: ReactPointerEvent<HTMLElement>) => {
    if (!drag) return;
    const over = rowIndexAt(event.clientY);
    const target = over === null ? null : dropTarget(roles, over, viewer);
    if (target !== null && target !== drag.target) setDrag({ ...drag, target });
  };

  const endDrag = () => {
    if (!drag) return;
    if (drag.target !== drag.from) edit({ kind: 'move', from: drag.from, to: drag.target });
    setDrag(null);
  };

  if (phase === 'loading') {
    return (
      <div data-settings-section="roles">
        <h2 style={{ margin: 0, fontSize: 20 }}>{ROLES_TEXTS.heading}</h2>
        <Spinner />
      </div>
    );
  }

  const selectedIndex = roles.findIndex((role) => role.id === selectedId);
  const selected = roles[selectedIndex];
  const cosmeticRole = roles.find((role) => role.id === askCosmetic);
  const question = cosmeticRole ? cosmeticQuestion(cosmeticRole.name, cosmeticRole.permissions.length) : null;
  const canSave = !saving && !stale && viewer.highestRolePosition !== null;
  const [firstRow, endRow] = visibleRoleRows(scrollTop, roles.length);

  return (
    <div data-settings-section="roles" data-roles-section="">
      <h2 style={{ margin: 0, fontSize: 20 }}>{ROLES_TEXTS.heading}</h2>
      <div style={{ color: COLOR.muted, fontSize: 14, margin: '4px 0 16px' }}>{ROLES_TEXTS.line}</div>
      {stale && (
        <div role="alert" data-roles-stale="" style={{ display: 'flex', alignItems: 'center', gap: 10, padding: 10, marginBottom: 12, borderRadius: 6, background: COLOR.lightYellow, color: COLOR.text, fontSize: 13 }}>
          <span style={{ flex: 1 }}>{ROLES_TEXTS.changedElsewhere}</span>
          <button type="button" onClick={() => setAttempt((n) => n + 1)} style={BUTTON_STYLE}>
            {ROLES_TEXTS.reload}
          </button>
        </div>
      )}
      <div style={{ display: 'flex', gap: 20, alignItems: 'flex-start' }}>
        <div style={{ width: 320, flex: 'none' }}>
          <div
            ref={listRef}
            data-role-list=""
            onScroll={(event) => setScrollTop(event.currentTarget.scrollTop)}
            onPointerMove={moveDrag}
            onPointerUp={endDrag}
            onPointerCancel={() => setDrag(null)}
            style={{ maxHeight: ROLE_LIST_MAX_HEIGHT, overflowY: 'auto' }}
          >
            <div style={{ position: 'relative', height: roles.length * ROLE_ROW_HEIGHT }}>
              {roles.slice(firstRow, endRow).map((role, offset) => {
                const index = firstRow + offset;
                return (
                  <div key={role.id} style={{ position: 'absolute', top: index * ROLE_ROW_HEIGHT, left: 0, right: 0, height: ROLE_ROW_HEIGHT }}>
                    <RoleRow
                      role={role}
                      index={index}
                      powers={rolePowers(roles, index, viewer)}
                      selected={role.id === selectedId}
                      dropTarget={drag !== null && drag.target === index && drag.target !== drag.from}
                      onSelect={() => select(role.id)}
                      onColor={(color) => edit({ kind: 'color', id: role.id, color })}
                      onName={(name) => edit({ kind: 'name', id: role.id, name })}
                      onRemove={() => remove(role.id)}
                      onGripDown={startDrag(index)}
                    />
                  </div>
                );
              })}
            </div>
          </div>
          <button type="button" onClick={add} style={{ ...BUTTON_STYLE, marginTop: 8, display: 'inline-flex', alignItems: 'center', gap: 6, background: COLOR.raised, color: COLOR.text }}>
            <IconPlus size={14} />
            {ROLES_TEXTS.add}
          </button>
        </div>
        {selected && (
          <RoleDetails
            role={selected}
            powers={rolePowers(roles, selectedIndex, viewer)}
            viewer={viewer}
            permissionIds={loaded.permissionIds}
            onDisplay={(display) => edit({ kind: 'display', id: selected.id, display })}
            onCosmetic={(on) => {
              if (!on) edit({ kind: 'display', id: selected.id, display: 'hoist' });
              else if (selected.permissions.length === 0) edit({ kind: 'display', id: selected.id, display: 'cosmetic' });
              else setAskCosmetic(selected.id);
            }}
            onPermission={(permission) => edit({ kind: 'permission', id: selected.id, permission })}
          />
        )}
      </div>
      <div style={{ display: 'flex', alignItems: 'center', gap: 12, marginTop: 16 }}>
        <button type="button" data-roles-save="" disabled={!canSave} onClick={() => void save()} style={{ ...BUTTON_STYLE, opacity: canSave ? 1 : 0.5 }}>
          {saving ? ROLES_TEXTS.saving : ROLES_TEXTS.save}
        </button>
        {notice && (
          <span role={notice.ok ? 'status' : 'alert'} data-roles-notice="" style={{ color: notice.ok ? COLOR.green : COLOR.red, fontSize: 13 }}>
            {notice.text}
          </span>
        )}
      </div>
      <Dialog open={question !== null} onClose={() => setAskCosmetic(null)} title={question?.title ?? ''} description={question?.text}>
        <div style={{ display: 'flex', justifyContent: 'flex-end', gap: 8 }}>
          <button type="button" onClick={() => setAskCosmetic(null)} style={{ ...BUTTON_STYLE, background: COLOR.raised, color: COLOR.text }}>
            {ROLES_TEXTS.cancel}
          </button>
          <button
            type="button"
            onClick={() => {
              if (askCosmetic !== null) edit({ kind: 'display', id: askCosmetic, display: 'cosmetic' });
              setAskCosmetic(null);
            }}
            style={BUTTON_STYLE}
          >
            {ROLES_TEXTS.cosmeticConfirm}
          </button>
        </div>
      </Dialog>
    </div>
  );
}
