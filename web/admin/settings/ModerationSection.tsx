// The "Moderation" section: what happens to a member's roles and messages, direct messages
// through the server, the server messages channel, the banned members and the change history.

import { useCallback, useEffect, useState, type ReactNode } from 'react';
import { COLOR } from '../../ui';
import { adminRequest, getArray, LoadError, sendJson, type AdminAnswer } from '../common/adminRequests';
import { BOX_STYLE, BUTTON_STYLE, LoadFailed, localDateTime } from '../common/AdminBits';
import { useLoad } from '../common/useLoad';
import { useNotice } from '../common/useNotice';
import {
  changeActorText,
  MANAGE_SERVER_LABEL,
  MODERATION_SWITCHES,
  readBans,
  readServerSettings,
  readSettingChanges,
  readTextChannels,
  SAVED_NOTICE_MS,
  saveRefusalText,
  settingChangeLabel,
  type BanEntry,
  type ServerSettings,
  type SettingChange,
  type SwitchRow,
  type TextChannelChoice,
} from './serverSettingsModel';

export const MODERATION_TEXTS = {
  heading: 'Moderation',
  line: 'Policies applied when a member leaves or is removed.',
  loading: 'Loading…',
  saved: 'Saved!',
  failed: 'Could not save that setting.',
  switchLocked: `Requires the “${MANAGE_SERVER_LABEL}” permission`,
  onlyManagers: `Only members with “${MANAGE_SERVER_LABEL}” can change this.`,
  channelBox: 'Server messages channel',
  channelLine: 'Select which text channel receives server messages or select “No channel” to disable.',
  noChannel: 'No channel',
  bansHeading: 'Banned members',
  bansNotPermitted: 'Requires the Ban Members permission.',
  bansEmpty: 'No one is currently banned.',
  until: 'Until',
  permanent: 'Permanent',
  unban: 'Unban',
  unbanning: 'Unbanning…',
  historyHeading: 'Change history',
  loadFailed: 'Could not load the moderation settings.',
  bansLoadFailed: 'Could not load the banned members.',
} as const;

interface ModerationData {
  settings: ServerSettings;
  channels: TextChannelChoice[];
  canEdit: boolean;
}

async function loadModeration(serverUrl: string): Promise<ModerationData> {
  const [settingsAnswer, meAnswer, channelList] = await Promise.all([
    adminRequest(serverUrl, '/server-settings'),
    adminRequest(serverUrl, '/me/permissions'),
    getArray(serverUrl, '/channels'),
  ]);
  const settings = settingsAnswer.ok ? readServerSettings(settingsAnswer.body) : null;
  const me = meAnswer.ok && typeof meAnswer.body === 'object' && meAnswer.body !== null ? (meAnswer.body as Record<string, unknown>) : null;
  if (!settings || !me) throw new LoadError('moderation settings unreadable');
  const permissions = Array.isArray(me.permissions) ? me.permissions : [];
  return { settings, channels: readTextChannels(channelList), canEdit: me.role === 'owner' || permissions.includes('manage_server') };
}

type BanList = { permitted: false } | { permitted: true; bans: BanEntry[] };

async function loadBans(serverUrl: string): Promise<BanList> {
  const answer = await adminRequest(serverUrl, '/admin/bans');
  if (answer.status === 403) return { permitted: false };
  if (!answer.ok) throw new LoadError(`GET /admin/bans answered ${answer.status}`);
  return { permitted: true, bans: Array.isArray(answer.body) ? readBans(answer.body) : [] };
}

/** Sends one setting; answers the text to show when it was not saved, else null. */
async function saveSetting(serverUrl: string, body: Record<string, unknown>): Promise<string | null> {
  let answer: AdminAnswer | null = null;
  try {
    answer = await sendJson(serverUrl, 'PATCH', '/server-settings', body);
  } catch {
    answer = null;
  }
  return saveRefusalText(answer, MODERATION_TEXTS.failed);
}

export function ModerationSection({ serverUrl }: { serverUrl: string }) {
  const { loaded, retry, update } = useLoad(() => loadModeration(serverUrl), serverUrl);
  const bans = useLoad(() => loadBans(serverUrl), serverUrl);
  const [history, setHistory] = useState<SettingChange[]>([]);

  const loadHistory = useCallback(async () => {
    try {
      const answer = await adminRequest(serverUrl, '/server-settings/history');
      if (answer.ok && Array.isArray(answer.body)) setHistory(readSettingChanges(answer.body));
    } catch {
      // The history stays as it was.
    }
  }, [serverUrl]);
  useEffect(() => void loadHistory(), [loadHistory]);

  const data = loaded.phase === 'ready' ? loaded.value : null;
  const canEdit = data?.canEdit ?? false;

  const save = async (body: Record<string, unknown>, apply: (settings: ServerSettings) => ServerSettings) => {
    const refusal = await saveSetting(serverUrl, body);
    if (refusal === null) {
      update((now) => ({ ...now, settings: apply(now.settings) }));
      void loadHistory();
    }
    return refusal;
  };

  return (
    <div data-settings-section="moderation">
      <h2 style={{ margin: 0, fontSize: 20 }}>{MODERATION_TEXTS.heading}</h2>
      <div style={{ color: COLOR.muted, fontSize: 14, margin: '4px 0 16px' }}>{MODERATION_TEXTS.line}</div>
      {loaded.phase === 'failed' ? (
        <LoadFailed text={MODERATION_TEXTS.loadFailed} onRetry={retry} />
      ) : (
        <>
          {MODERATION_SWITCHES.map((row) => (
            <SwitchBox
              key={row.key}
              row={row}
              value={data ? data.settings[row.key] : null}
              canEdit={canEdit}
              onSave={(value) => save({ [row.key]: value }, (s) => ({ ...s, [row.key]: value }))}
            />
          ))}
          <ChannelBox
            data={data}
            onSave={(channelId) => save({ serverMessagesChannelId: channelId }, (s) => ({ ...s, serverMessagesChannelId: channelId }))}
          />
        </>
      )}
      <BanList serverUrl={serverUrl} bans={bans} />
      {history.length > 0 && <ChangeHistory history={history} channels={data?.channels ?? []} />}
    </div>
  );
}

function SavingBox({ title, children, canEdit, notice }: { title: string; children: ReactNode; canEdit: boolean; notice: { text: string; ok: boolean } | null }) {
  return (
    <div style={BOX_STYLE}>
      <div style={{ fontWeight: 700 }}>{title}</div>
      {children}
      {notice && (
        <div role={notice.ok ? 'status' : 'alert'} style={{ color: notice.ok ? COLOR.green : COLOR.red, fontSize: 13, marginTop: 6 }}>
          {notice.text}
        </div>
      )}
      {!canEdit && <div style={{ color: COLOR.muted, fontSize: 12, marginTop: 6 }}>{MODERATION_TEXTS.onlyManagers}</div>}
    </div>
  );
}

function SwitchBox({ row, value, canEdit, onSave }: { row: SwitchRow; value: boolean | null; canEdit: boolean; onSave(value: boolean): Promise<string | null> }) {
  const [saving, setSaving] = useState(false);
  const [notice, showNotice] = useNotice(SAVED_NOTICE_MS);
  const toggle = async () => {
    if (value === null || saving || !canEdit) return;
    setSaving(true);
    showNotice(null);
    const refusal = await onSave(!value);
    setSaving(false);
    showNotice(refusal === null ? { text: MODERATION_TEXTS.saved, ok: true } : { text: refusal, ok: false });
  };
  return (
    <SavingBox title={row.title} canEdit={canEdit} notice={notice}>
      <div style={{ display: 'flex', alignItems: 'center', gap: 12, marginTop: 4 }}>
        <div style={{ flex: 1, color: COLOR.muted, fontSize: 13 }}>{value === null ? MODERATION_TEXTS.loading : value ? row.on : row.off}</div>
        <button
          type="button"
          role="switch"
          aria-checked={value === true}
          aria-label={row.title}
          data-setting-switch={row.key}
          title={canEdit ? undefined : MODERATION_TEXTS.switchLocked}
          onClick={() => void toggle()}
          style={{
            width: 42,
            height: 24,
            flex: 'none',
            borderRadius: 12,
            border: 'none',
            padding: 2,
            background: value ? COLOR.green : COLOR.raised,
            opacity: canEdit && value !== null ? 1 : 0.5,
            cursor: canEdit && value !== null ? 'pointer' : 'default',
            display: 'flex',
            justifyContent: value ? 'flex-end' : 'flex-start',
          }}
        >
          <span style={{ width: 20, height: 20, borderRadius: '50%', background: '#fff' }} />
        </button>
      </div>
    </SavingBox>
  );
}

function ChannelBox({ data, onSave }: { data: ModerationData | null; onSave(channelId: string | null): Promise<string | null> }) {
  const [saving, setSaving] = useState(false);
  const [notice, showNotice] = useNotice(SAVED_NOTICE_MS);
  const canEdit = data?.canEdit ?? false;
  const choose = async (value: string) => {
    if (saving || !canEdit) return;
    setSaving(true);
    showNotice(null);
    const refusal = await onSave(value === '' ? null : value);
    setSaving(false);
    showNotice(refusal === null ? { text: MODERATION_TEXTS.saved, ok: true } : { text: refusal, ok: false });
  };
  return (
    <SavingBox title={MODERATION_TEXTS.channelBox} canEdit={canEdit} notice={notice}>
      <div style={{ display: 'flex', alignItems: 'center', gap: 12, marginTop: 4 }}>
        <div style={{ flex: 1, color: COLOR.muted, fontSize: 13 }}>{MODERATION_TEXTS.channelLine}</div>
        <select
          aria-label={MODERATION_TEXTS.channelBox}
          disabled={saving || !canEdit}
          value={data?.settings.serverMessagesChannelId ?? ''}
          onChange={(event) => void choose(event.target.value)}
          style={{ minWidth: 140, padding: '5px 8px', borderRadius: 6, background: COLOR.raised, color: COLOR.text, border: `1px solid ${COLOR.border}` }}
        >
          <option value="">{MODERATION_TEXTS.noChannel}</option>
          {(data?.channels ?? []).map((channel) => (
            <option key={channel.id} value={channel.id}>
              #{channel.name}
            </option>
          ))}
        </select>
      </div>
    </SavingBox>
  );
}

function BanList({ serverUrl, bans }: { serverUrl: string; bans: ReturnType<typeof useLoad<BanList>> }) {
  const [unbanning, setUnbanning] = useState<ReadonlySet<string>>(new Set());
  const unban = async (key: string) => {
    setUnbanning((now) => new Set(now).add(key));
    try {
      const answer = await sendJson(serverUrl, 'POST', '/admin/unban', { targetPublicKey: key });
      if (answer.ok) bans.update((now) => (now.permitted ? { permitted: true, bans: now.bans.filter((b) => b.publicKey !== key) } : now));
    } catch {
      // Not unbanned: the row stays.
    } finally {
      setUnbanning((now) => {
        const next = new Set(now);
        next.delete(key);
        return next;
      });
    }
  };
  const { loaded } = bans;
  let body: ReactNode;
  // Until the list has come, nothing says the viewer may see it.
  if (loaded.phase === 'loading') body = <div style={{ color: COLOR.muted, fontSize: 13 }}>{MODERATION_TEXTS.bansNotPermitted}</div>;
  else if (loaded.phase === 'failed') body = <LoadFailed text={MODERATION_TEXTS.bansLoadFailed} onRetry={bans.retry} />;
  else if (!loaded.value.permitted) body = <div style={{ color: COLOR.muted, fontSize: 13 }}>{MODERATION_TEXTS.bansNotPermitted}</div>;
  else if (loaded.value.bans.length === 0) body = <div style={{ color: COLOR.muted, fontSize: 13 }}>{MODERATION_TEXTS.bansEmpty}</div>;
  else
    body = loaded.value.bans.map((ban) => {
      const busy = unbanning.has(ban.publicKey);
      return (
        <div key={ban.publicKey} data-ban-row={ban.publicKey} style={{ display: 'flex', alignItems: 'center', gap: 12, padding: '6px 0' }}>
          <div style={{ flex: 1, minWidth: 0 }}>
            <div style={{ fontWeight: 700 }}>{ban.username}</div>
            {ban.banReason && <div style={{ color: COLOR.muted, fontSize: 12, whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis' }}>{ban.banReason}</div>}
            <div style={{ color: COLOR.muted, fontSize: 12 }}>
              {ban.banExpiresAt ? `${MODERATION_TEXTS.until} ${localDateTime(ban.banExpiresAt)}` : MODERATION_TEXTS.permanent}
            </div>
          </div>
          <button type="button" disabled={busy} onClick={() => void unban(ban.publicKey)} style={BUTTON_STYLE}>
            {busy ? MODERATION_TEXTS.unbanning : MODERATION_TEXTS.unban}
          </button>
        </div>
      );
    });
  return (
    <div style={{ marginTop: 20 }} data-ban-list="">
      <h3 style={{ fontSize: 16, margin: '0 0 8px' }}>{MODERATION_TEXTS.bansHeading}</h3>
      {body}
    </div>
  );
}

const TONES = { blue: COLOR.blue, green: COLOR.green, grey: COLOR.grey } as const;

function ChangeHistory({ history, channels }: { history: readonly SettingChange[]; channels: readonly TextChannelChoice[] }) {
  return (
    <div style={{ marginTop: 20 }} data-change-history="">
      <h3 style={{ fontSize: 16, margin: '0 0 8px' }}>{MODERATION_TEXTS.historyHeading}</h3>
      {history.map((change) => {
        const label = settingChangeLabel(change, channels);
        return (
          <div key={change.id} style={{ display: 'flex', gap: 8, fontSize: 13, padding: '4px 0' }}>
            <span style={{ fontWeight: 700, color: TONES[label.tone] }}>{label.text}</span>
            <span style={{ color: COLOR.muted }}>{changeActorText(change)}</span>
            <span style={{ color: COLOR.muted, marginLeft: 'auto' }}>{localDateTime(change.timestamp)}</span>
          </div>
        );
      })}
    </div>
  );
}
