// The "Channels" section: channel groups (create, rename, delete) and the server's deleted
// channels and groups (restore, purge). It never changes the store: the server announces every
// change over the socket and the channel column follows from there.

import { useState, type ReactNode } from 'react';
import { Dialog } from '../../foundation/overlay/Dialog';
import { Isolate } from '../../foundation/shell/Isolate';
import { path } from '../../foundation/urlPath';
import { COLOR } from '../../ui';
import { adminRequest, LoadError, sendJson, type AdminAnswer } from '../common/adminRequests';
import { BOX_STYLE, BUTTON_STYLE, LoadFailed, localDateTime, Spinner } from '../common/AdminBits';
import { useLoad } from '../common/useLoad';
import {
  CHANNELS_TEXTS as T,
  deleteGroupTexts,
  deletedActionError,
  deletedChannelLine,
  deletedGroupLine,
  groupActionError,
  purgeChannelTexts,
  purgeGroupTexts,
  readAbilities,
  readDeletedChannels,
  readDeletedGroups,
  readGroups,
  type DeletedChannelRow,
  type DeletedGroupRow,
  type GroupRow,
} from './channelsModel';

export const CHANNELS_LOAD_FAILED = {
  groups: 'Could not load the channel groups.',
  deletedChannels: 'Could not load the deleted channels.',
  deletedGroups: 'Could not load the deleted channel groups.',
} as const;

interface DeletedList<T> {
  rows: T[];
  forbidden: boolean;
}

/** A deleted list: 403 reads as "forbidden"; any other refusal or failure is a failed load. */
async function loadDeleted<T>(serverUrl: string, listPath: string, read: (body: unknown) => T[]): Promise<DeletedList<T>> {
  const answer = await adminRequest(serverUrl, listPath);
  if (answer.status === 403) return { rows: [], forbidden: true };
  if (!answer.ok || !Array.isArray(answer.body)) throw new LoadError(`GET ${listPath} answered ${answer.status}`);
  return { rows: read(answer.body), forbidden: false };
}

async function loadGroups(serverUrl: string): Promise<GroupRow[]> {
  const answer = await adminRequest(serverUrl, '/channel-groups');
  if (!answer.ok || !Array.isArray(answer.body)) throw new LoadError(`GET /channel-groups answered ${answer.status}`);
  return readGroups(answer.body);
}

async function loadAbilities(serverUrl: string) {
  try {
    const answer = await adminRequest(serverUrl, '/me/permissions');
    return answer.ok ? readAbilities(answer.body) : readAbilities(null);
  } catch {
    return readAbilities(null);
  }
}

/** The answer of a change, or null when the request failed outright. */
async function attempt(request: () => Promise<AdminAnswer>): Promise<AdminAnswer | null> {
  try {
    return await request();
  } catch {
    return null;
  }
}

type Confirming =
  | { kind: 'deleteGroup'; row: GroupRow }
  | { kind: 'purgeChannel'; row: DeletedChannelRow }
  | { kind: 'purgeGroup'; row: DeletedGroupRow };

const QUIET = { ...BUTTON_STYLE, background: COLOR.raised, color: COLOR.text };
const DANGER = { ...BUTTON_STYLE, background: COLOR.red };
const INPUT = { flex: 1, padding: '6px 10px', borderRadius: 6, border: `1px solid ${COLOR.border}`, background: COLOR.raised, color: COLOR.text };

function Block({ title, line, error, children }: { title: string; line?: string; error: string; children: ReactNode }) {
  return (
    <div style={BOX_STYLE}>
      <div style={{ fontWeight: 700, marginBottom: 4 }}>{title}</div>
      {line && <div style={{ color: COLOR.muted, fontSize: 13, marginBottom: 8 }}>{line}</div>}
      {error !== '' && (
        <div role="alert" style={{ color: COLOR.red, fontSize: 13, marginBottom: 8 }}>
          {error}
        </div>
      )}
      {children}
    </div>
  );
}

function Row({ children, id }: { children: ReactNode; id: string }) {
  return (
    <div data-channels-row={id} style={{ display: 'flex', alignItems: 'center', gap: 8, padding: '6px 0', borderTop: `1px solid ${COLOR.border}` }}>
      {children}
    </div>
  );
}

export function ChannelsSection({ serverUrl }: { serverUrl: string }) {
  const groups = useLoad(() => loadGroups(serverUrl), serverUrl);
  const deletedChannels = useLoad(() => loadDeleted(serverUrl, '/channels/deleted', readDeletedChannels), serverUrl);
  const deletedGroups = useLoad(() => loadDeleted(serverUrl, '/channel-groups/deleted', readDeletedGroups), serverUrl);
  const abilities = useLoad(() => loadAbilities(serverUrl), serverUrl);
  const { canPurge, canManageGroups } = abilities.loaded.phase === 'ready' ? abilities.loaded.value : { canPurge: false, canManageGroups: false };

  const [busy, setBusy] = useState<string | null>(null);
  const [groupError, setGroupError] = useState('');
  const [deletedError, setDeletedError] = useState('');
  const [newName, setNewName] = useState('');
  const [editing, setEditing] = useState<{ id: string; name: string } | null>(null);
  const [confirming, setConfirming] = useState<Confirming | null>(null);

  /** Runs one change with its row busy; on success reloads the named lists, else shows the error. */
  const run = async (
    rowKey: string,
    request: () => Promise<AdminAnswer>,
    fail: (answer: AdminAnswer | null) => string,
    showError: (text: string) => void,
    reload: { retry(): void }[],
  ): Promise<boolean> => {
    setBusy(rowKey);
    showError('');
    const answer = await attempt(request);
    setBusy(null);
    setConfirming(null);
    if (!answer || !answer.ok) {
      showError(fail(answer));
      return false;
    }
    for (const list of reload) list.retry();
    return true;
  };

  const create = async () => {
    const name = newName.trim();
    if (name === '' || busy === 'create') return;
    const done = await run('create', () => sendJson(serverUrl, 'POST', '/channel-groups', { name }), (a) => groupActionError('create', a), setGroupError, [groups]);
    if (done) setNewName('');
  };

  const rename = async (row: GroupRow) => {
    const name = editing?.name.trim() ?? '';
    if (name === '' || name === row.name) {
      setEditing(null);
      return;
    }
    const done = await run(row.id, () => sendJson(serverUrl, 'PATCH', path`/channel-groups/${row.id}`, { name }), (a) => groupActionError('rename', a), setGroupError, [groups]);
    if (done) setEditing(null);
  };

  const deleteGroup = (row: GroupRow) =>
    run(row.id, () => adminRequest(serverUrl, path`/channel-groups/${row.id}`, { method: 'DELETE' }), (a) => groupActionError('delete', a), setGroupError, [
      groups,
      deletedGroups,
      deletedChannels,
    ]);

  const channelAction = (row: DeletedChannelRow, action: 'restore' | 'purge') =>
    run(
      row.id,
      () =>
        action === 'restore'
          ? adminRequest(serverUrl, path`/channels/${row.id}/restore`, { method: 'POST' })
          : adminRequest(serverUrl, path`/channels/${row.id}/purge`, { method: 'DELETE' }),
      (a) => deletedActionError('channel', action, a),
      setDeletedError,
      [deletedChannels, groups, deletedGroups],
    );

  const groupAction = (row: DeletedGroupRow, action: 'restore' | 'purge') =>
    run(
      `deleted-${row.id}`,
      () =>
        action === 'restore'
          ? adminRequest(serverUrl, path`/channel-groups/${row.id}/restore`, { method: 'POST' })
          : adminRequest(serverUrl, path`/channel-groups/${row.id}/purge`, { method: 'DELETE' }),
      (a) => deletedActionError('group', action, a),
      setGroupError,
      [groups, deletedGroups, deletedChannels],
    );

  const confirmDialog = () => {
    if (!confirming) return null;
    const texts =
      confirming.kind === 'deleteGroup' ? deleteGroupTexts(confirming.row) : confirming.kind === 'purgeChannel' ? purgeChannelTexts(confirming.row) : purgeGroupTexts(confirming.row);
    const rowKey = confirming.kind === 'purgeGroup' ? `deleted-${confirming.row.id}` : confirming.row.id;
    const running = busy === rowKey;
    const [label, runningLabel] = confirming.kind === 'deleteGroup' ? [T.deleteGroup, T.deleting] : [T.purgeForever, T.purging];
    const go = () => {
      if (confirming.kind === 'deleteGroup') void deleteGroup(confirming.row);
      else if (confirming.kind === 'purgeChannel') void channelAction(confirming.row, 'purge');
      else void groupAction(confirming.row, 'purge');
    };
    return (
      <Dialog open onClose={() => !running && setConfirming(null)} title={texts.title} description={texts.text}>
        <div style={{ display: 'flex', justifyContent: 'flex-end', gap: 8, marginTop: 12 }}>
          <button type="button" disabled={running} onClick={() => setConfirming(null)} style={QUIET}>
            {T.cancel}
          </button>
          <button type="button" disabled={running} onClick={go} style={DANGER}>
            {running ? runningLabel : label}
          </button>
        </div>
      </Dialog>
    );
  };

  return (
    <div data-settings-section="channels">
      <h2 style={{ margin: 0, fontSize: 20 }}>{T.heading}</h2>
      <div style={{ color: COLOR.muted, fontSize: 14, margin: '4px 0 16px' }}>{T.line}</div>

      <Block title={T.groups} error={groupError}>
        {groups.loaded.phase === 'loading' && <Spinner />}
        {groups.loaded.phase === 'failed' && <LoadFailed text={CHANNELS_LOAD_FAILED.groups} onRetry={groups.retry} />}
        {groups.loaded.phase === 'ready' && groups.loaded.value.length === 0 && <div style={{ color: COLOR.muted, fontSize: 14 }}>{T.noGroups}</div>}
        {groups.loaded.phase === 'ready' &&
          groups.loaded.value.map((row) => (
            <Row key={row.id} id={row.id}>
              {editing?.id === row.id ? (
                <form
                  style={{ display: 'flex', flex: 1, gap: 8 }}
                  onSubmit={(event) => {
                    event.preventDefault();
                    void rename(row);
                  }}
                >
                  <input autoFocus value={editing.name} onChange={(event) => setEditing({ id: row.id, name: event.target.value })} style={INPUT} />
                  <button type="button" disabled={busy === row.id} onClick={() => setEditing(null)} style={QUIET}>
                    {T.cancel}
                  </button>
                  <button type="submit" disabled={busy === row.id} style={BUTTON_STYLE}>
                    {T.save}
                  </button>
                </form>
              ) : (
                <>
                  <span style={{ flex: 1, fontWeight: 600 }}>
                    <Isolate>{row.name}</Isolate>
                  </span>
                  {canManageGroups && (
                    <>
                      <button type="button" disabled={busy === row.id} onClick={() => setEditing({ id: row.id, name: row.name })} style={QUIET}>
                        {T.rename}
                      </button>
                      <button type="button" disabled={busy === row.id} onClick={() => setConfirming({ kind: 'deleteGroup', row })} style={DANGER}>
                        {T.delete}
                      </button>
                    </>
                  )}
                </>
              )}
            </Row>
          ))}
        {canManageGroups && (
          <form
            style={{ display: 'flex', gap: 8, marginTop: 8 }}
            onSubmit={(event) => {
              event.preventDefault();
              void create();
            }}
          >
            <input value={newName} placeholder={T.newGroupPlaceholder} onChange={(event) => setNewName(event.target.value)} style={INPUT} />
            <button type="submit" disabled={newName.trim() === '' || busy === 'create'} style={BUTTON_STYLE}>
              {busy === 'create' ? T.creating : T.newGroup}
            </button>
          </form>
        )}
      </Block>

      <Block title={T.deletedChannels} line={T.deletedChannelsLine} error={deletedError}>
        {deletedChannels.loaded.phase === 'loading' && <Spinner />}
        {deletedChannels.loaded.phase === 'failed' && <LoadFailed text={CHANNELS_LOAD_FAILED.deletedChannels} onRetry={deletedChannels.retry} />}
        {deletedChannels.loaded.phase === 'ready' && deletedChannels.loaded.value.rows.length === 0 && (
          <div style={{ color: COLOR.muted, fontSize: 14 }}>{deletedChannels.loaded.value.forbidden ? T.deletedChannelsForbidden : T.noDeletedChannels}</div>
        )}
        {deletedChannels.loaded.phase === 'ready' &&
          deletedChannels.loaded.value.rows.map((row) => (
            <Row key={row.id} id={`deleted-channel-${row.id}`}>
              <div style={{ flex: 1, minWidth: 0 }}>
                <div style={{ fontWeight: 600 }}>
                  {row.type === 'voice' ? '🔊' : '#'} <Isolate>{row.name}</Isolate>
                </div>
                <div style={{ color: COLOR.muted, fontSize: 12 }}>{deletedChannelLine(row, localDateTime(row.deletedAt))}</div>
              </div>
              <button type="button" disabled={busy === row.id} onClick={() => void channelAction(row, 'restore')} style={BUTTON_STYLE}>
                {T.restore}
              </button>
              {canPurge && (
                <button type="button" disabled={busy === row.id} onClick={() => setConfirming({ kind: 'purgeChannel', row })} style={DANGER}>
                  {T.purge}
                </button>
              )}
            </Row>
          ))}
      </Block>

      <Block title={T.deletedGroups} line={T.deletedGroupsLine} error="">
        {deletedGroups.loaded.phase === 'loading' && <Spinner />}
        {deletedGroups.loaded.phase === 'failed' && <LoadFailed text={CHANNELS_LOAD_FAILED.deletedGroups} onRetry={deletedGroups.retry} />}
        {deletedGroups.loaded.phase === 'ready' && deletedGroups.loaded.value.rows.length === 0 && (
          <div style={{ color: COLOR.muted, fontSize: 14 }}>{deletedGroups.loaded.value.forbidden ? T.deletedGroupsForbidden : T.noDeletedGroups}</div>
        )}
        {deletedGroups.loaded.phase === 'ready' &&
          deletedGroups.loaded.value.rows.map((row) => (
            <Row key={row.id} id={`deleted-group-${row.id}`}>
              <div style={{ flex: 1, minWidth: 0 }}>
                <div style={{ fontWeight: 600 }}>
                  <Isolate>{row.name}</Isolate>
                </div>
                <div style={{ color: COLOR.muted, fontSize: 12 }}>{deletedGroupLine(row, localDateTime(row.deletedAt))}</div>
              </div>
              {canManageGroups && (
                <button type="button" disabled={busy === `deleted-${row.id}`} onClick={() => void groupAction(row, 'restore')} style={BUTTON_STYLE}>
                  {T.restore}
                </button>
              )}
              {canPurge && (
                <button type="button" disabled={busy === `deleted-${row.id}`} onClick={() => setConfirming({ kind: 'purgeGroup', row })} style={DANGER}>
                  {T.purge}
                </button>
              )}
            </Row>
          ))}
      </Block>
      {confirmDialog()}
    </div>
  );
}
