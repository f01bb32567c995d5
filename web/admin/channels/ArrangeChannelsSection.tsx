// The "Arrange Channels" section: groups and channels dragged into a new order (channels also into
// other groups), saved whole in one request. The arrangement is a working copy of the lists loaded
// when the section opened; when the server's channels change meanwhile (a channel created, deleted
// or moved by anyone) it is loaded again, with a warning when that discarded unsaved changes, so a
// save never carries an arrangement made from an older list.

import { IconGripVertical, IconVolume } from '@tabler/icons-react';
import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { Isolate } from '../../foundation/shell/Isolate';
import { useAppStore } from '../../foundation/store/appStore';
import { COLOR } from '../../ui';
import { adminRequest, getArray, type AdminAnswer } from '../common/adminRequests';
import { BUTTON_STYLE, LoadFailed, Spinner } from '../common/AdminBits';
import { useLoad } from '../common/useLoad';
import { useNotice } from '../common/useNotice';
import { useHasPermission } from '../permissions/permissions';
import { SAVED_NOTICE_MS } from '../settings/serverSettingsModel';
import {
  arrangementBody,
  buildArrangement,
  channelInfo,
  insertionIndex,
  moveChannel,
  moveGroup,
  structureSignature,
  type Arrangement,
  type ChannelInfo,
} from './arrangement';

export const ARRANGE_TEXTS = {
  heading: 'Arrange Channels',
  forbidden: 'Arranging channels requires the Manage Channel Groups permission.',
  line: 'Drag group headers to reorder groups. Drag channels to reorder them or move them into a different group. Nothing changes until you save.',
  empty: 'Drop a channel here',
  save: 'Save Arrangement',
  saving: 'Saving…',
  saved: 'Saved!',
  refused: "You don't have permission to manage channel groups.",
  failed: 'Could not save the arrangement.',
  loadFailed: 'Could not load the channels.',
  changed: 'The channels changed while you were arranging them, so the arrangement was loaded again. Your unsaved changes were discarded.',
} as const;

interface Loaded {
  arrangement: Arrangement;
  info: Record<string, ChannelInfo>;
}

async function loadArrangement(serverUrl: string): Promise<Loaded> {
  const [groups, channels] = await Promise.all([getArray(serverUrl, '/channel-groups'), getArray(serverUrl, '/channels')]);
  const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null && typeof (value as { id?: unknown }).id === 'string';
  const position = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);
  const groupRows = groups.filter(isRecord).map((g) => ({ id: g.id as string, name: typeof g.name === 'string' ? g.name : '', position: position(g.position) }));
  const channelRows = channels.filter(isRecord).map((c) => ({
    id: c.id as string,
    name: typeof c.name === 'string' ? c.name : '',
    type: typeof c.type === 'string' ? c.type : 'text',
    groupId: typeof c.groupId === 'string' ? c.groupId : null,
    position: position(c.position),
  }));
  return { arrangement: buildArrangement(groupRows, channelRows), info: channelInfo(channelRows) };
}

type Drag = { kind: 'group'; id: string } | { kind: 'channel'; id: string } | null;

function capture(event: ReactPointerEvent) {
  try {
    (event.currentTarget as Element).setPointerCapture(event.pointerId);
  } catch {
    // A pointer the platform does not know (a synthetic one) cannot be captured; moves still arrive.
  }
}

export function ArrangeChannelsSection({ serverUrl }: { serverUrl: string }) {
  const allowed = useHasPermission(serverUrl, 'manage_channel_groups');
  const load = useLoad(() => loadArrangement(serverUrl), serverUrl, allowed);
  const [working, setWorking] = useState<Arrangement | null>(null);
  const [drag, setDrag] = useState<Drag>(null);
  const [saving, setSaving] = useState(false);
  const [notice, showNotice] = useNotice(SAVED_NOTICE_MS);
  const [warning, setWarning] = useState('');
  const baseline = useRef<string>('');
  const groupBoxes = useRef(new Map<string, HTMLElement>());
  const zones = useRef(new Map<string, HTMLElement>());

  const loadedValue = load.loaded.phase === 'ready' ? load.loaded.value : null;
  useEffect(() => {
    if (!loadedValue) return;
    setWorking(loadedValue.arrangement);
    baseline.current = JSON.stringify(arrangementBody(loadedValue.arrangement));
  }, [loadedValue]);

  const dirty = working !== null && JSON.stringify(arrangementBody(working)) !== baseline.current;

  // The channel lists the window keeps live for this server; a change to which channels and groups
  // exist, or where a channel is, makes the working copy stale.
  const signature = useAppStore((s) => {
    const cache = s.cache[serverUrl];
    return cache ? structureSignature(cache.channelGroups, cache.channels) : null;
  });
  const seen = useRef(signature);
  useEffect(() => {
    if (seen.current === signature) return;
    seen.current = signature;
    if (!allowed || load.loaded.phase !== 'ready') return;
    if (dirty) setWarning(ARRANGE_TEXTS.changed);
    load.retry();
    // Only a change of the live lists triggers this.
  }, [signature]);

  if (!allowed) {
    return (
      <div data-settings-section="arrange-channels">
        <h2 style={{ margin: 0, fontSize: 20 }}>{ARRANGE_TEXTS.heading}</h2>
        <div style={{ color: COLOR.muted, fontSize: 14, marginTop: 4 }}>{ARRANGE_TEXTS.forbidden}</div>
      </div>
    );
  }

  const info = loadedValue?.info ?? {};

  const dragGroup = (event: ReactPointerEvent) => {
    if (drag?.kind !== 'group' || !working) return;
    for (const group of working.groups) {
      const box = groupBoxes.current.get(group.id)?.getBoundingClientRect();
      if (box && event.clientY >= box.top && event.clientY <= box.bottom) {
        if (group.id !== drag.id) setWorking(moveGroup(working, drag.id, group.id));
        return;
      }
    }
  };

  const dragChannel = (event: ReactPointerEvent) => {
    if (drag?.kind !== 'channel' || !working) return;
    for (const group of working.groups) {
      const zone = zones.current.get(group.id);
      const box = zone?.getBoundingClientRect();
      if (!zone || !box || event.clientY < box.top || event.clientY > box.bottom) continue;
      const rows = [...zone.querySelectorAll<HTMLElement>('[data-arrange-channel]')].map((row) => {
        const rect = row.getBoundingClientRect();
        return { id: row.dataset.arrangeChannel ?? '', middle: rect.top + rect.height / 2 };
      });
      setWorking(moveChannel(working, drag.id, group.id, insertionIndex(rows, drag.id, event.clientY)));
      return;
    }
  };

  const save = async () => {
    if (!working || saving) return;
    setSaving(true);
    showNotice(null);
    setWarning('');
    let answer: AdminAnswer | null = null;
    try {
      answer = await adminRequest(serverUrl, '/channel-groups/arrangement', { method: 'PUT', body: JSON.stringify(arrangementBody(working)) });
    } catch {
      answer = null;
    }
    setSaving(false);
    if (answer?.ok) {
      baseline.current = JSON.stringify(arrangementBody(working));
      showNotice({ text: ARRANGE_TEXTS.saved, ok: true });
      return;
    }
    const text = answer === null ? ARRANGE_TEXTS.failed : answer.status === 403 ? ARRANGE_TEXTS.refused : (answer.error ?? ARRANGE_TEXTS.failed);
    showNotice({ text, ok: false });
    // The server refused an arrangement made from an older list: show the current one.
    if (answer?.status === 409) load.retry();
  };

  return (
    <div data-settings-section="arrange-channels">
      <h2 style={{ margin: 0, fontSize: 20 }}>{ARRANGE_TEXTS.heading}</h2>
      <div style={{ color: COLOR.muted, fontSize: 14, margin: '4px 0 12px' }}>{ARRANGE_TEXTS.line}</div>
      {notice && (
        <div role={notice.ok ? 'status' : 'alert'} style={{ color: notice.ok ? COLOR.green : COLOR.red, fontSize: 13, marginBottom: 8 }}>
          {notice.text}
        </div>
      )}
      {warning !== '' && (
        <div role="alert" data-arrange-warning="" style={{ color: COLOR.yellow, fontSize: 13, marginBottom: 8 }}>
          {warning}
        </div>
      )}
      {load.loaded.phase === 'loading' && <Spinner />}
      {load.loaded.phase === 'failed' && <LoadFailed text={ARRANGE_TEXTS.loadFailed} onRetry={load.retry} />}
      {load.loaded.phase === 'ready' &&
        working?.groups.map((group) => (
          <div
            key={group.id}
            data-arrange-group={group.id}
            ref={(element) => {
              if (element) groupBoxes.current.set(group.id, element);
              else groupBoxes.current.delete(group.id);
            }}
            style={{
              border: `1px solid ${COLOR.border}`,
              borderRadius: 8,
              marginBottom: 10,
              background: COLOR.faint,
              opacity: drag?.kind === 'group' && drag.id === group.id ? 0.55 : 1,
              boxShadow: drag?.kind === 'group' && drag.id === group.id ? '0 6px 18px rgba(0,0,0,0.4)' : 'none',
            }}
          >
            <div
              data-arrange-group-header={group.id}
              onPointerDown={(event) => {
                capture(event);
                setDrag({ kind: 'group', id: group.id });
              }}
              onPointerMove={dragGroup}
              onPointerUp={() => setDrag(null)}
              onPointerCancel={() => setDrag(null)}
              style={{ display: 'flex', alignItems: 'center', gap: 6, padding: '8px 10px', cursor: 'grab', touchAction: 'none', userSelect: 'none' }}
            >
              <IconGripVertical size={16} />
              <strong>
                <Isolate>{group.name}</Isolate>
              </strong>
            </div>
            <div
              data-arrange-zone={group.id}
              ref={(element) => {
                if (element) zones.current.set(group.id, element);
                else zones.current.delete(group.id);
              }}
              style={{ minHeight: 40, padding: '0 10px 8px' }}
            >
              {group.channelIds.length === 0 ? (
                <div style={{ border: `1px dashed ${COLOR.border}`, borderRadius: 6, padding: 10, color: COLOR.muted, fontSize: 13, textAlign: 'center' }}>{ARRANGE_TEXTS.empty}</div>
              ) : (
                group.channelIds.map((id) => (
                  <div
                    key={id}
                    data-arrange-channel={id}
                    style={{ display: 'flex', alignItems: 'center', gap: 6, padding: '4px 6px', opacity: drag?.kind === 'channel' && drag.id === id ? 0.55 : 1 }}
                  >
                    <span
                      data-arrange-grip={id}
                      onPointerDown={(event) => {
                        capture(event);
                        setDrag({ kind: 'channel', id });
                      }}
                      onPointerMove={dragChannel}
                      onPointerUp={() => setDrag(null)}
                      onPointerCancel={() => setDrag(null)}
                      style={{ display: 'flex', cursor: 'grab', touchAction: 'none', color: COLOR.muted }}
                    >
                      <IconGripVertical size={14} />
                    </span>
                    {info[id]?.type === 'voice' ? <IconVolume size={14} /> : <span style={{ color: COLOR.muted }}>#</span>}
                    <Isolate>{info[id]?.name || id}</Isolate>
                  </div>
                ))
              )}
            </div>
          </div>
        ))}
      <button type="button" disabled={saving || load.loaded.phase !== 'ready'} onClick={() => void save()} style={BUTTON_STYLE}>
        {saving ? ARRANGE_TEXTS.saving : ARRANGE_TEXTS.save}
      </button>
    </div>
  );
}
