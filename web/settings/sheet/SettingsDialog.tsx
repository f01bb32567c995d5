// The user's settings sheet: versions, who the user is, the identity file, sounds, start-up and
// the look of the window. Each change takes effect at once; there is no save step.

import { useEffect, useState, type CSSProperties, type KeyboardEvent, type ReactNode } from 'react';
import { isAutostartEnabled, setAutostartEnabled } from '../../foundation/host/frameworkCommands';
import { errorText, isDesktopHost } from '../../foundation/host/hostBridge';
import { exportIdentityFile } from '../../foundation/identity/identityCrypto';
import { isMentionSoundEnabled, MENTION_SOUND_KEY } from '../../foundation/sound/sounds';
import { useAppStore } from '../../foundation/store/appStore';
import { FONT_OPTIONS } from '../../foundation/store/fonts';
import type { Identity, ServerEntry } from '../../foundation/model';
import { Isolate } from '../../foundation/shell/Isolate';
import { ModalSheet } from '../../foundation/overlay/ModalSheet';
import { COLOR } from '../../ui';
import { downloadTextFile } from '../download';
import { DeviceSyncDialog } from '../deviceSync/DeviceSyncDialog';
import { BlockedUsersDialog } from './BlockedUsersDialog';
import { exportPassphraseRefusal, identityFileName, saveNickname, shortPublicKey, WEB_CLIENT_VERSION } from './settingsRules';

export interface SettingsDialogProps {
  open: boolean;
  setOpen(open: boolean): void;
  identity: Identity;
  appVersion: string;
  activeServerUrl: string | null;
  servers: readonly ServerEntry[];
  changeCaretColor(colour: string): void;
  /** The host's start-up entry; the row shows only where a host offers one. */
  autostart?: { isEnabled(): Promise<boolean>; setEnabled(enabled: boolean): Promise<void> } | null;
  exportIdentity?: typeof exportIdentityFile;
}

const DESKTOP_AUTOSTART = isDesktopHost ? { isEnabled: isAutostartEnabled, setEnabled: setAutostartEnabled } : null;

const OUTLINED: CSSProperties = {
  padding: '3px 10px',
  border: `1px solid ${COLOR.primary}`,
  borderRadius: 6,
  background: 'transparent',
  color: COLOR.primary,
  cursor: 'pointer',
  fontSize: 13,
};

const FIELD: CSSProperties = {
  padding: '3px 6px',
  border: `1px solid ${COLOR.border}`,
  borderRadius: 4,
  background: 'transparent',
  color: COLOR.text,
};

function Row({ label, name, children, error, caption }: { label: string; name: string; children: ReactNode; error?: string | null; caption?: string }) {
  return (
    <div data-settings-row={name} style={{ display: 'flex', flexDirection: 'column', gap: 4 }}>
      <div style={{ display: 'flex', alignItems: 'center', justifyContent: 'space-between', gap: 12 }}>
        <div style={{ display: 'flex', flexDirection: 'column' }}>
          <span data-settings-label="" style={{ color: COLOR.muted }}>
            {label}
          </span>
          {caption && <span style={{ fontSize: 12, color: COLOR.muted }}>{caption}</span>}
        </div>
        <div style={{ display: 'flex', alignItems: 'center', gap: 8, flexWrap: 'wrap', justifyContent: 'flex-end' }}>{children}</div>
      </div>
      {error && (
        <span data-settings-error="" style={{ color: COLOR.red, textAlign: 'right', fontSize: 13 }}>
          {error}
        </span>
      )}
    </div>
  );
}

function Toggle({ on, onColor, onPress }: { on: boolean; onColor: string; onPress(): void }) {
  return (
    <button type="button" onClick={onPress} style={{ ...OUTLINED, color: on ? onColor : COLOR.muted }}>
      {on ? '● On' : '○ Off'}
    </button>
  );
}

function Choice({ chosen, onPress, style, children }: { chosen: boolean; onPress(): void; style?: CSSProperties; children: ReactNode }) {
  return (
    <button
      type="button"
      aria-pressed={chosen}
      onClick={onPress}
      style={{ ...OUTLINED, ...style, fontWeight: chosen ? 700 : 400, textDecoration: chosen ? 'underline' : 'none' }}
    >
      {children}
    </button>
  );
}

export function SettingsDialog({
  open,
  setOpen,
  identity,
  appVersion,
  activeServerUrl,
  servers,
  changeCaretColor,
  autostart = DESKTOP_AUTOSTART,
  exportIdentity = exportIdentityFile,
}: SettingsDialogProps) {
  const members = useAppStore((s) => (activeServerUrl ? s.members[activeServerUrl] : undefined));
  const setMemberNickname = useAppStore((s) => s.setMemberNickname);
  const appFont = useAppStore((s) => s.appFont);
  const setAppFont = useAppStore((s) => s.setAppFont);
  const motion = useAppStore((s) => s.motionPreference);
  const setMotion = useAppStore((s) => s.setMotionPreference);

  const [editingNickname, setEditingNickname] = useState(false);
  const [nicknameText, setNicknameText] = useState('');
  const [nicknameError, setNicknameError] = useState<string | null>(null);
  const [savingNickname, setSavingNickname] = useState(false);

  const [caretColour, setCaretColour] = useState(identity.caretColor || '#ffffff');
  useEffect(() => setCaretColour(identity.caretColor || '#ffffff'), [identity.caretColor]);

  const [exportOpen, setExportOpen] = useState(false);
  const [passphrase, setPassphrase] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const [exportError, setExportError] = useState<string | null>(null);
  const [exporting, setExporting] = useState(false);

  const [mentionSound, setMentionSound] = useState(isMentionSoundEnabled);
  const [launchOnStartup, setLaunchOnStartup] = useState(false);
  const [blockedOpen, setBlockedOpen] = useState(false);
  const [deviceSyncOpen, setDeviceSyncOpen] = useState(false);

  useEffect(() => {
    if (!autostart) return undefined;
    let current = true;
    autostart
      .isEnabled()
      .then((enabled) => {
        if (current) setLaunchOnStartup(enabled);
      })
      .catch(() => {});
    return () => {
      current = false;
    };
  }, [autostart]);

  const me = members?.find((member) => member.publicKey === identity.publicKey);
  const nickname = me?.nickname || identity.username;

  const startNickname = () => {
    setNicknameText(nickname);
    setNicknameError(null);
    setEditingNickname(true);
  };

  const submitNickname = async () => {
    const text = nicknameText.trim();
    if (!text || !activeServerUrl || savingNickname) return;
    setSavingNickname(true);
    try {
      await saveNickname(activeServerUrl, text);
      setMemberNickname(activeServerUrl, identity.publicKey, text);
      setEditingNickname(false);
      setNicknameError(null);
    } catch (error) {
      setNicknameError(errorText(error) || 'Failed to update nickname');
    } finally {
      setSavingNickname(false);
    }
  };

  const openExport = () => {
    setPassphrase('');
    setConfirmation('');
    setExportError(null);
    setExportOpen(true);
  };

  const submitExport = async () => {
    if (!passphrase || exporting) return;
    const refusal = exportPassphraseRefusal(passphrase, confirmation);
    if (refusal) {
      setExportError(refusal);
      return;
    }
    setExporting(true);
    setExportError(null);
    try {
      const file = await exportIdentity(identity, passphrase);
      downloadTextFile(identityFileName(identity.username), JSON.stringify(file, null, 2));
      setExportOpen(false);
      setPassphrase('');
      setConfirmation('');
    } catch (error) {
      setExportError(errorText(error) || 'Export failed');
    } finally {
      setExporting(false);
    }
  };

  const flipMentionSound = () => {
    const next = !mentionSound;
    setMentionSound(next);
    try {
      localStorage.setItem(MENTION_SOUND_KEY, next ? 'on' : 'off');
    } catch {
      // The shown state still changes; the stored one stays as it was.
    }
  };

  const flipLaunchOnStartup = () => {
    if (!autostart) return;
    const next = !launchOnStartup;
    setLaunchOnStartup(next);
    autostart.setEnabled(next).catch(() => setLaunchOnStartup(!next));
  };

  const onEnter = (action: () => void) => (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') action();
  };

  return (
    <>
      <ModalSheet open={open} onDismiss={() => setOpen(false)} height={0.75} label="Settings">
        <div style={{ fontWeight: 700, fontSize: 20 }}>Settings</div>
        <div data-settings-rows="" style={{ flex: 1, minHeight: 0, overflowY: 'auto', display: 'flex', flexDirection: 'column', gap: 14, paddingRight: 4 }}>
          <Row label="WebClient Version" name="web-client-version">
            <span>{WEB_CLIENT_VERSION}</span>
          </Row>
          <Row label="App Version" name="app-version">
            <span>{appVersion || '—'}</span>
          </Row>
          <Row label="Username" name="username">
            <Isolate>{identity.username}</Isolate>
          </Row>
          {activeServerUrl && (
            <Row label="Nickname (this server)" name="nickname" error={nicknameError}>
              {editingNickname ? (
                <>
                  <input
                    aria-label="Nickname"
                    autoFocus
                    value={nicknameText}
                    onChange={(event) => setNicknameText(event.target.value)}
                    onKeyDown={onEnter(() => void submitNickname())}
                    style={{ ...FIELD, width: 140 }}
                  />
                  <button type="button" style={OUTLINED} onClick={() => void submitNickname()}>
                    {savingNickname ? 'Saving…' : 'Save'}
                  </button>
                  <button
                    type="button"
                    style={OUTLINED}
                    onClick={() => {
                      setEditingNickname(false);
                      setNicknameError(null);
                    }}
                  >
                    Cancel
                  </button>
                </>
              ) : (
                <>
                  <Isolate>{nickname}</Isolate>
                  <button type="button" style={OUTLINED} onClick={startNickname}>
                    Edit
                  </button>
                </>
              )}
            </Row>
          )}
          <Row label="Public Key" name="public-key">
            <span style={{ fontFamily: 'monospace' }}>{shortPublicKey(identity.publicKey)}</span>
          </Row>
          <Row label="Mobile Device" name="mobile-device">
            <button type="button" style={OUTLINED} onClick={() => setDeviceSyncOpen(true)}>
              Sync via QR
            </button>
          </Row>
          <Row label="Blocked Users" name="blocked-users">
            <button type="button" style={OUTLINED} onClick={() => setBlockedOpen(true)}>
              Manage
            </button>
          </Row>
          <Row label="Identity File" name="identity-file" error={exportError}>
            {exportOpen ? (
              <>
                <input
                  type="password"
                  placeholder="Passphrase…"
                  value={passphrase}
                  onChange={(event) => setPassphrase(event.target.value)}
                  style={{ ...FIELD, width: 130 }}
                />
                <input
                  type="password"
                  placeholder="Confirm passphrase…"
                  value={confirmation}
                  onChange={(event) => setConfirmation(event.target.value)}
                  onKeyDown={onEnter(() => void submitExport())}
                  style={{ ...FIELD, width: 130 }}
                />
                <button type="button" style={OUTLINED} onClick={() => void submitExport()}>
                  {exporting ? '…' : 'Download'}
                </button>
                <button type="button" aria-label="Close" style={OUTLINED} onClick={() => setExportOpen(false)}>
                  ✕
                </button>
              </>
            ) : (
              <button type="button" style={OUTLINED} onClick={openExport}>
                Export
              </button>
            )}
          </Row>
          <Row label="Mention Sound" name="mention-sound">
            <Toggle on={mentionSound} onColor={COLOR.green} onPress={flipMentionSound} />
          </Row>
          {autostart && (
            <Row label="Launch on Startup" name="launch-on-startup">
              <Toggle on={launchOnStartup} onColor={COLOR.primary} onPress={flipLaunchOnStartup} />
            </Row>
          )}
          <Row label="Caret Color" name="caret-color">
            <input
              type="color"
              aria-label="Caret Color"
              value={caretColour}
              onChange={(event) => setCaretColour(event.target.value)}
              onBlur={() => changeCaretColor(caretColour)}
              style={{ width: 36, height: 24, padding: 0, border: 'none', background: 'transparent' }}
            />
            {identity.caretColor && (
              <button type="button" style={OUTLINED} onClick={() => changeCaretColor('')}>
                Reset
              </button>
            )}
          </Row>
          <Row label="Font" name="font">
            {FONT_OPTIONS.map((option) => (
              <Choice key={option.key} chosen={appFont === option.key} onPress={() => setAppFont(option.key)} style={{ fontFamily: option.stack }}>
                {option.label}
              </Choice>
            ))}
          </Row>
          <Row label="Motion" name="motion" caption="Hover and open animations for server icons, call participants, profile cards and menus.">
            <Choice chosen={motion === 'smooth'} onPress={() => setMotion('smooth')}>
              Smooth
            </Choice>
            <Choice chosen={motion === 'snappy'} onPress={() => setMotion('snappy')}>
              Snappy
            </Choice>
          </Row>
        </div>
      </ModalSheet>
      <DeviceSyncDialog open={deviceSyncOpen} onClose={() => setDeviceSyncOpen(false)} identity={identity} />
      <BlockedUsersDialog open={blockedOpen} onClose={() => setBlockedOpen(false)} servers={servers} />
    </>
  );
}
