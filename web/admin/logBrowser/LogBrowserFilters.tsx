// The channel and user menus and the filter expression that narrow every list of a server.

import { useEffect, useState } from 'react';
import { adminRequest } from '../common/adminRequests';
import { BUTTON_STYLE } from '../common/AdminBits';
import { COLOR } from '../../ui';
import { channelOptions, readChannels, readUsers, scopeIsEmpty, userOptions, type LogChannelEntry, type LogScope, type LogUserEntry } from './logModel';
import { LOG_TEXTS } from './logTexts';
import { SelectMenu } from './SelectMenu';

async function loadList<T>(serverUrl: string, path: string, read: (body: unknown) => T[]): Promise<T[]> {
  try {
    const answer = await adminRequest(serverUrl, path);
    return answer.ok ? read(answer.body) : [];
  } catch {
    return [];
  }
}

export function LogBrowserFilters({ serverUrl, scope, onChange }: { serverUrl: string; scope: LogScope; onChange(scope: LogScope): void }) {
  const [channels, setChannels] = useState<LogChannelEntry[]>([]);
  const [users, setUsers] = useState<LogUserEntry[]>([]);

  useEffect(() => {
    let current = true;
    setChannels([]);
    setUsers([]);
    void loadList(serverUrl, '/log-browser/channels', readChannels).then((list) => current && setChannels(list));
    void loadList(serverUrl, '/log-browser/users', readUsers).then((list) => current && setUsers(list));
    return () => {
      current = false;
    };
  }, [serverUrl]);

  return (
    <div data-log-filters="" style={{ padding: '8px 16px', borderBottom: `1px solid ${COLOR.border}`, display: 'flex', flexDirection: 'column', gap: 8 }}>
      <div style={{ display: 'flex', gap: 8, alignItems: 'center' }}>
        <SelectMenu name="channel" value={scope.channelId} options={channelOptions(channels)} placeholder={LOG_TEXTS.allChannels} onChange={(channelId) => onChange({ ...scope, channelId })} />
        <SelectMenu name="user" value={scope.userKey} options={userOptions(users)} placeholder={LOG_TEXTS.allUsers} onChange={(userKey) => onChange({ ...scope, userKey })} />
        {!scopeIsEmpty(scope) && (
          <button type="button" onClick={() => onChange({ channelId: '', userKey: '', filter: '' })} style={{ ...BUTTON_STYLE, background: COLOR.raised, color: COLOR.text }}>
            {LOG_TEXTS.clear}
          </button>
        )}
      </div>
      <input
        type="text"
        value={scope.filter}
        placeholder={LOG_TEXTS.filterPlaceholder}
        onChange={(event) => onChange({ ...scope, filter: event.target.value })}
        style={{ width: '100%', boxSizing: 'border-box', padding: '6px 10px', borderRadius: 6, border: `1px solid ${COLOR.border}`, background: COLOR.raised, color: COLOR.text, fontSize: 13 }}
      />
    </div>
  );
}
