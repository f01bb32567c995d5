// The conversation views as the chat window's slots expect them: the few inputs the window does
// not know about are filled here.

import type { DialogsSlotProps, ServerSidebarSlotProps } from '../foundation/root/rootSlots';
import { useDialogStore } from '../foundation/store/dialogStore';
import { CreateChannelHost } from '../conversations/channels/CreateChannelDialog';
import { ServerSidebar } from '../conversations/channels/ServerSidebar';
import { EditProfileDialog } from '../conversations/profile/EditProfileDialog';
import { SERVER_ADMINISTRATION } from '../admin/administration';

/** The channel column with the administration views its header menu opens. Until the window can
 *  join a voice channel, a voice row's second quick press does what its first did: open the
 *  channel's view. */
export function ServerSidebarSlot({ onJoinVoice, ...props }: ServerSidebarSlotProps) {
  return <ServerSidebar {...props} onJoinVoice={onJoinVoice ?? props.onChannelSelect} administration={SERVER_ADMINISTRATION} />;
}

/** The dialogs the dialog store opens. */
export function ConversationDialogs({ activeServerUrl, identity, changeProfile }: DialogsSlotProps) {
  const showEditUsername = useDialogStore((s) => s.showEditUsername);
  const setShowEditUsername = useDialogStore((s) => s.setShowEditUsername);
  const usernameInput = useDialogStore((s) => s.usernameInput);
  const setUsernameInput = useDialogStore((s) => s.setUsernameInput);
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
    </>
  );
}
