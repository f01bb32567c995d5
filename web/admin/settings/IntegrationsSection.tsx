// The "Integrations" section: the GIF service's key, which the server keeps and never shows.

import { useState } from 'react';
import { COLOR } from '../../ui';
import { adminRequest, LoadError, sendJson, type AdminAnswer } from '../common/adminRequests';
import { BOX_STYLE, BUTTON_STYLE, LoadFailed } from '../common/AdminBits';
import { useLoad } from '../common/useLoad';
import { useNotice } from '../common/useNotice';
import { readServerSettings, SAVED_NOTICE_MS, saveRefusalText } from './serverSettingsModel';

export const INTEGRATION_TEXTS = {
  heading: 'Integrations',
  line: 'Configure external service connections.',
  box: 'GIF API Key (Klipy)',
  loading: 'Loading…',
  keySet: 'A key is currently configured.',
  noKey: 'No key set — GIF picker is disabled.',
  placeholderSet: 'Enter new key to replace…',
  placeholderNone: 'Paste API key…',
  save: 'Save Key',
  saving: 'Saving…',
  clear: 'Clear Key',
  saved: 'Saved!',
  cleared: 'Cleared.',
  failed: 'Could not save the API key.',
  loadFailed: 'Could not read whether a key is set.',
} as const;

async function loadKeySet(serverUrl: string): Promise<boolean> {
  const answer = await adminRequest(serverUrl, '/server-settings');
  const settings = answer.ok ? readServerSettings(answer.body) : null;
  if (!settings) throw new LoadError('server settings unreadable');
  return settings.gifApiKeySet;
}

export function IntegrationsSection({ serverUrl }: { serverUrl: string }) {
  const { loaded, retry, update } = useLoad(() => loadKeySet(serverUrl), serverUrl);
  const [input, setInput] = useState('');
  const [saving, setSaving] = useState(false);
  const [notice, showNotice] = useNotice(SAVED_NOTICE_MS);
  const keySet = loaded.phase === 'ready' && loaded.value;

  const send = async (key: string) => {
    setSaving(true);
    showNotice(null);
    let answer: AdminAnswer | null = null;
    try {
      answer = await sendJson(serverUrl, 'PATCH', '/server-settings', { gifApiKey: key });
    } catch {
      answer = null;
    }
    setSaving(false);
    const refusal = saveRefusalText(answer, INTEGRATION_TEXTS.failed);
    if (refusal !== null) {
      showNotice({ text: refusal, ok: false });
      return;
    }
    update(() => key !== '');
    setInput('');
    showNotice({ text: key !== '' ? INTEGRATION_TEXTS.saved : INTEGRATION_TEXTS.cleared, ok: true });
  };

  return (
    <div data-settings-section="integrations">
      <h2 style={{ margin: 0, fontSize: 20 }}>{INTEGRATION_TEXTS.heading}</h2>
      <div style={{ color: COLOR.muted, fontSize: 14, margin: '4px 0 16px' }}>{INTEGRATION_TEXTS.line}</div>
      <div style={BOX_STYLE}>
        <div style={{ fontWeight: 700, marginBottom: 6 }}>{INTEGRATION_TEXTS.box}</div>
        {loaded.phase === 'failed' ? (
          <LoadFailed text={INTEGRATION_TEXTS.loadFailed} onRetry={retry} />
        ) : (
          <div style={{ color: COLOR.muted, fontSize: 13, marginBottom: 10 }}>
            {loaded.phase === 'loading' ? INTEGRATION_TEXTS.loading : keySet ? INTEGRATION_TEXTS.keySet : INTEGRATION_TEXTS.noKey}
          </div>
        )}
        <div style={{ display: 'flex', gap: 8, alignItems: 'center' }}>
          <input
            type="password"
            autoCapitalize="off"
            autoCorrect="off"
            spellCheck={false}
            autoComplete="off"
            value={input}
            placeholder={keySet ? INTEGRATION_TEXTS.placeholderSet : INTEGRATION_TEXTS.placeholderNone}
            onChange={(event) => setInput(event.target.value)}
            style={{ flex: 1, padding: '7px 10px', borderRadius: 6, border: `1px solid ${COLOR.border}`, background: COLOR.raised, color: COLOR.text }}
          />
          <button type="button" disabled={saving || input.trim() === ''} onClick={() => void send(input.trim())} style={BUTTON_STYLE}>
            {saving ? INTEGRATION_TEXTS.saving : INTEGRATION_TEXTS.save}
          </button>
          {keySet && (
            <button type="button" disabled={saving} onClick={() => void send('')} style={{ ...BUTTON_STYLE, background: COLOR.raised, color: COLOR.text }}>
              {INTEGRATION_TEXTS.clear}
            </button>
          )}
        </div>
        {notice && (
          <div role={notice.ok ? 'status' : 'alert'} style={{ color: notice.ok ? COLOR.green : COLOR.red, fontSize: 13, marginTop: 8 }}>
            {notice.text}
          </div>
        )}
      </div>
    </div>
  );
}
