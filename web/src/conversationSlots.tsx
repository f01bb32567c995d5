// The conversation views as the chat window's slots expect them: the few inputs the window does
// not know about are filled here.

import type { ServerSidebarSlotProps, TitleBarSlotProps } from '../foundation/root/rootSlots';
import { useDialogStore } from '../foundation/store/dialogStore';
import { ServerSidebar } from '../conversations/channels/ServerSidebar';
import { MainTitleBar } from '../conversations/titlebar/MainTitleBar';
import { SERVER_ADMINISTRATION } from '../admin/administration';

/** The channel column with the administration views its header menu opens. Until the window can
 *  join a voice channel, a voice row's second quick press does what its first did: open the
 *  channel's view. */
export function ServerSidebarSlot({ onJoinVoice, ...props }: ServerSidebarSlotProps) {
  return <ServerSidebar {...props} onJoinVoice={onJoinVoice ?? props.onChannelSelect} administration={SERVER_ADMINISTRATION} />;
}

/** The title bar with the key-binding editor's button. */
export function TitleBarSlot(props: TitleBarSlotProps) {
  const openKeyConfig = useDialogStore((s) => s.openKeyConfig);
  return <MainTitleBar {...props} onOpenKeyConfig={openKeyConfig} />;
}
