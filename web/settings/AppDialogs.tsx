// The chat window's dialogs that any view can open through the dialog store; always mounted, so
// each keeps its own state between openings. Each is loaded when it is first opened.

import { useEffect, useState } from 'react';
import { getAppVersion } from '../foundation/host/frameworkCommands';
import { isDesktopHost } from '../foundation/host/hostBridge';
import { useIdentity } from '../foundation/identity/IdentityGate';
import type { DialogsSlotProps } from '../foundation/root/rootSlots';
import { useDialogStore } from '../foundation/store/dialogStore';
import { lazyUntilOpen } from '../foundation/shell/lazyView';
import { CreateChannelHost } from '../conversations/channels/CreateChannelDialog';
import type { EditProfileDialogProps } from '../conversations/profile/EditProfileDialog';
import type { BugReportDialogProps } from './bugReport/BugReportDialog';
import type { KeyBindingsDialogProps } from './keys/KeyBindingsDialog';
import type { SettingsDialogProps } from './sheet/SettingsDialog';

const EditProfileDialog = lazyUntilOpen<EditProfileDialogProps>(
  () => import('../conversations/profile/EditProfileDialog').then((m) => m.EditProfileDialog),
  (props) => props.showEditUsername,
);
const SettingsDialog = lazyUntilOpen<SettingsDialogProps>(
  () => import('./sheet/SettingsDialog').then((m) => m.SettingsDialog),
  (props) => props.open,
);
const KeyBindingsDialog = lazyUntilOpen<KeyBindingsDialogProps>(
  () => import('./keys/KeyBindingsDialog').then((m) => m.KeyBindingsDialog),
  (props) => props.open,
);
const BugReportDialog = lazyUntilOpen<BugReportDialogProps>(
  () => import('./bugReport/BugReportDialog').then((m) => m.BugReportDialog),
  (props) => props.showReportBug,
);

/** The host's version text, asked once; empty until known and outside the desktop host. */
function useAppVersion(): string {
  const [version, setVersion] = useState('');
  useEffect(() => {
    if (!isDesktopHost) return undefined;
    let current = true;
    getAppVersion()
      .then((text) => {
        if (current) setVersion(text);
      })
      .catch(() => {});
    return () => {
      current = false;
    };
  }, []);
  return version;
}

export function AppDialogs({ activeServerUrl, identity, changeProfile }: DialogsSlotProps) {
  const { servers, changeCaretColor } = useIdentity();
  const appVersion = useAppVersion();
  const showEditUsername = useDialogStore((s) => s.showEditUsername);
  const setShowEditUsername = useDialogStore((s) => s.setShowEditUsername);
  const usernameInput = useDialogStore((s) => s.usernameInput);
  const setUsernameInput = useDialogStore((s) => s.setUsernameInput);
  const showSettings = useDialogStore((s) => s.showSettings);
  const setShowSettings = useDialogStore((s) => s.setShowSettings);
  const showKeyConfig = useDialogStore((s) => s.showKeyConfig);
  const setShowKeyConfig = useDialogStore((s) => s.setShowKeyConfig);
  const showReportBug = useDialogStore((s) => s.showReportBug);
  const setShowReportBug = useDialogStore((s) => s.setShowReportBug);
  return (
    <>
      <EditProfileDialog
        showEditUsername={showEditUsername}
        setShowEditUsername={setShowEditUsername}
        usernameInput={usernameInput}
        setUsernameInput={setUsernameInput}
        changeProfile={changeProfile}
        currentPfp={identity.pfp}
        identity={identity}
        activeServerUrl={activeServerUrl}
      />
      <CreateChannelHost serverUrl={activeServerUrl} />
      <SettingsDialog
        open={showSettings}
        setOpen={setShowSettings}
        identity={identity}
        appVersion={appVersion}
        activeServerUrl={activeServerUrl}
        servers={servers}
        changeCaretColor={changeCaretColor}
      />
      <KeyBindingsDialog open={showKeyConfig} setOpen={setShowKeyConfig} />
      <BugReportDialog showReportBug={showReportBug} setShowReportBug={setShowReportBug} identity={identity} appVersion={appVersion} />
    </>
  );
}
