// The conversation views as the chat window's slots expect them: the few inputs the window does
// not know about are filled here.

import { useMemo } from 'react';
import type { ServerSidebarSlotProps, TitleBarSlotProps } from '../foundation/root/rootSlots';
import { useDialogStore } from '../foundation/store/dialogStore';
import { ServerSidebar } from '../conversations/channels/ServerSidebar';
import { MainTitleBar } from '../conversations/titlebar/MainTitleBar';
import { SERVER_ADMINISTRATION } from '../admin/administration';
import { VoiceRoomViewProvider } from '../voice/menu/VoiceRoomViewProvider';
import { useUpdater } from '../settings/updates/useUpdater';

/** The channel column with the administration views its header menu opens (the server's own
 *  update among them) and the voice room's speakers, shares, volumes and participant menu. A
 *  window that cannot join a voice channel makes a voice row's second quick press do what its
 *  first did: open the channel's view. */
export function ServerSidebarSlot({ onJoinVoice, ...props }: ServerSidebarSlotProps) {
  const { serverUpdating, installServerUpdate } = useUpdater();
  const administration = useMemo(
    () => ({ ...SERVER_ADMINISTRATION, serverUpdate: { updating: serverUpdating, install: installServerUpdate } }),
    [serverUpdating, installServerUpdate],
  );
  return (
    <VoiceRoomViewProvider>
      <ServerSidebar {...props} onJoinVoice={onJoinVoice ?? props.onChannelSelect} administration={administration} />
    </VoiceRoomViewProvider>
  );
}

/** The title bar with the key-binding editor's and the bug report's buttons. */
export function TitleBarSlot(props: TitleBarSlotProps) {
  const openKeyConfig = useDialogStore((s) => s.openKeyConfig);
  const openReportBug = useDialogStore((s) => s.openReportBug);
  return <MainTitleBar {...props} onOpenKeyConfig={openKeyConfig} onOpenReportBug={openReportBug} />;
}
