import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { hostBridgeGlobal } from '../foundation/host/hostGlobal';
import { RouteSwitch } from '../foundation/root/RouteSwitch';
import { RootSlotsProvider, type RootSlots } from '../foundation/root/rootSlots';
import { PageShell } from '../foundation/shell/PageShell';
import { DirectMessagesSidebar } from '../conversations/dm/DirectMessagesSidebar';
import { DirectMessageView } from '../conversations/dm/DirectMessageView';
import { DmHeader } from '../conversations/dm/DmHeader';
import { DmWatchers } from '../conversations/dm/DmWatchers';
import { ChatInput } from '../conversations/composer/ChatInput';
import { MemberList } from '../conversations/members/MemberList';
import { ChatView } from '../messages/timeline/pane/ChatView';
import { lazyView } from '../foundation/shell/lazyView';
import { BottomPanel } from '../voice/panel/BottomPanel';
import { UserInteractionProvider } from '../admin/interaction/UserInteractionProvider';
import { AppDialogs } from '../settings/AppDialogs';
import { TopBanners } from '../settings/updates/TopBanners';
import { ServerSidebarSlot, TitleBarSlot } from './conversationSlots';

const container = document.getElementById('root');
if (!container) {
  throw new Error('The page has no #root element');
}

// Only a program started for automated tests offers the page's test hooks.
if (hostBridgeGlobal()?.automation === true) {
  void import('../foundation/automation')
    .then(({ installAutomationHooks }) => installAutomationHooks())
    .then(() => import('../messages/automation'))
    .then(({ installMessageAutomationHooks }) => installMessageAutomationHooks())
    .then(() => import('../voice/automation'))
    .then(({ installVoiceAutomationHooks }) => installVoiceAutomationHooks());
}

// Views that many sessions never open are loaded at their first use.
const VoiceChannelView = lazyView(() => import('../voice/channel/VoiceChannelView').then((m) => m.VoiceChannelView));
const ServerSettingsDialog = lazyView(() => import('../admin/settings/ServerSettingsDialog').then((m) => m.ServerSettingsDialog));
const LogBrowser = lazyView(() => import('../admin/logBrowser/LogBrowser').then((m) => m.LogBrowser));

// The chat window's views that live outside the foundation.
const ROOT_SLOTS: RootSlots = {
  chatView: ChatView,
  directMessages: { sidebar: DirectMessagesSidebar, header: DmHeader, view: DirectMessageView, watchers: DmWatchers },
  chatInput: ChatInput,
  serverSidebar: ServerSidebarSlot,
  memberList: MemberList,
  titleBar: TitleBarSlot,
  dialogs: AppDialogs,
  bottomPanel: BottomPanel,
  voiceChannelView: VoiceChannelView,
  userInteraction: UserInteractionProvider,
  serverSettings: ServerSettingsDialog,
  logBrowser: LogBrowser,
  topBanners: TopBanners,
};

createRoot(container).render(
  <StrictMode>
    <PageShell>
      <RootSlotsProvider value={ROOT_SLOTS}>
        <RouteSwitch />
      </RootSlotsProvider>
    </PageShell>
  </StrictMode>,
);
