// The Log Browser window's page: pick an admitted server, a tab and a scope, and read its records.

import { useEffect, useState, type CSSProperties } from 'react';
import { Spinner } from '../common/AdminBits';
import { useIdentity } from '../../foundation/identity/IdentityGate';
import { COLOR } from '../../ui';
import { AllTab } from './AllTab';
import { LogBrowserFilters } from './LogBrowserFilters';
import { EMPTY_SCOPE, type LogScope } from './logModel';
import { FilesTab, MessagesTab, TimelineTab } from './LogTabs';
import { LOG_TABS, LOG_TEXTS, type LogTab } from './logTexts';
import { useLogBrowserServers } from './useLogBrowserServers';

export function LogBrowserTitleBar() {
  return (
    <div
      data-vostral-drag-region=""
      style={{
        height: 32,
        flexShrink: 0,
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'center',
        paddingRight: 140,
        userSelect: 'none',
        WebkitUserSelect: 'none',
        fontSize: 13,
        color: COLOR.muted,
        borderBottom: `1px solid ${COLOR.border}`,
        ...({ WebkitAppRegion: 'drag' } as CSSProperties),
      }}
    >
      {LOG_TEXTS.title}
    </div>
  );
}

const pill = (chosen: boolean): CSSProperties => ({
  padding: '4px 12px',
  borderRadius: 6,
  border: `1px solid ${chosen ? COLOR.primary : COLOR.border}`,
  background: chosen ? COLOR.primary : COLOR.raised,
  color: chosen ? '#fff' : COLOR.text,
  cursor: 'pointer',
  fontSize: 13,
});

export function LogBrowser() {
  const { servers } = useIdentity();
  const { admitted, checking } = useLogBrowserServers(servers);
  const [serverUrl, setServerUrl] = useState<string | null>(null);
  const [tab, setTab] = useState<LogTab>('all');
  const [scope, setScope] = useState<LogScope>(EMPTY_SCOPE);

  const chooseServer = (url: string) => {
    if (url === serverUrl) return;
    setServerUrl(url);
    setScope(EMPTY_SCOPE);
  };

  useEffect(() => {
    const first = admitted[0];
    if (serverUrl === null && first) chooseServer(first.url);
  }, [admitted, serverUrl]);

  const tabProps = serverUrl === null ? null : { serverUrl, scope };

  return (
    <div data-log-browser="" style={{ display: 'flex', flexDirection: 'column', height: '100vh', background: COLOR.background, color: COLOR.text }}>
      <LogBrowserTitleBar />
      <div style={{ display: 'flex', alignItems: 'center', gap: 8, padding: '8px 16px', borderBottom: `1px solid ${COLOR.border}`, flexWrap: 'wrap' }}>
        <span style={{ fontSize: 13, color: COLOR.muted }}>{LOG_TEXTS.server}</span>
        {checking ? (
          <div style={{ transform: 'scale(0.6)', margin: -24 }}>
            <Spinner />
          </div>
        ) : servers.length === 0 ? (
          <span style={{ fontSize: 13, color: COLOR.muted }}>{LOG_TEXTS.noServers}</span>
        ) : admitted.length === 0 ? (
          <span style={{ fontSize: 13, color: COLOR.muted }}>{LOG_TEXTS.noneAdmitted}</span>
        ) : (
          admitted.map((server) => (
            <button key={server.id} type="button" data-log-server={server.url} aria-pressed={server.url === serverUrl} onClick={() => chooseServer(server.url)} style={pill(server.url === serverUrl)}>
              {server.name}
            </button>
          ))
        )}
        <div style={{ flex: 1 }} />
        {LOG_TABS.map((t) => (
          <button key={t} type="button" data-log-tab={t} aria-pressed={t === tab} onClick={() => setTab(t)} style={pill(t === tab)}>
            {LOG_TEXTS.tabs[t]}
          </button>
        ))}
      </div>
      {serverUrl !== null && <LogBrowserFilters serverUrl={serverUrl} scope={scope} onChange={setScope} />}
      <div data-log-content="" style={{ flex: 1, minHeight: 0, overflowY: 'auto', padding: 16 }}>
        {tabProps === null ? (
          <div style={{ color: COLOR.muted, fontSize: 14 }}>{checking || admitted.length > 0 ? LOG_TEXTS.pickServer : LOG_TEXTS.nothingToBrowse}</div>
        ) : tab === 'all' ? (
          <AllTab key={tabProps.serverUrl} {...tabProps} />
        ) : tab === 'timeline' ? (
          <TimelineTab {...tabProps} />
        ) : tab === 'messages' ? (
          <MessagesTab {...tabProps} />
        ) : (
          <FilesTab {...tabProps} />
        )}
      </div>
    </div>
  );
}
