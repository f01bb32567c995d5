// The chat window: keeps the active server's data and events flowing into the store, follows the
// selected channel, counts unread messages, keeps the visit history, runs the shortcuts, and lays
// out the window. Regions whose views live elsewhere are marked by `data-region`.

import { useCallback, useEffect, useMemo, useRef, useState, type CSSProperties } from 'react';
import { exposeForAutomation } from '../automationRegistry';
import { FriendsSync } from '../friends/FriendsSync';
import { useIdentity } from '../identity/IdentityGate';
import { OutboxFlusher } from '../localDb/OutboxFlusher';
import { useHideMutedChannels, useMutedChannels } from '../overlay/mutedChannels';
import { ChannelHeader } from '../servers/ChannelHeader';
import { OwnProfileWatchers } from '../servers/OwnProfileWatchers';
import { ServerRail } from '../servers/ServerRail';
import { RegionBoundary } from '../shell/RegionBoundary';
import { useAppStore } from '../store/appStore';
import { useDialogStore } from '../store/dialogStore';
import type { Channel, ChannelGroup, ServerEntry, ServerMember } from '../model';
import { MembershipWatchers } from './MembershipWatchers';
import { orderedVisibleChannels } from './orderedVisibleChannels';
import { useActiveChannel } from './useActiveChannel';
import { useActiveServerData, useJoinedServerPermissions } from './useActiveServerData';
import { useKeyBindingActions } from './useKeyBindingActions';
import { useLiveEvents } from './useLiveEvents';
import { useNavigationHistory } from './useNavigationHistory';
import { useReadState } from './useReadState';
import { useRootSlots } from './rootSlots';
import { useServerContextOptions } from './useServerContextOptions';
import { useServerMembers } from './useServerMembers';
import { COLOR } from '../../ui';

export const SERVER_SIDEBAR_WIDTH = 250;

/** What the chat area says on a server that has no channels at all. */
export const NO_CHANNELS_TEXT = 'This server has no channels yet.';

const NO_CHANNELS: readonly Channel[] = [];
const NO_GROUPS: readonly ChannelGroup[] = [];
const NO_IDS: readonly string[] = [];
const NO_MEMBERS: ServerMember[] = [];
const NO_VOICE_PARTICIPANTS: Readonly<Record<string, readonly string[]>> = {};

/** The operations the automated tests of a program started with --automation drive. */
export interface RootAutomation {
  selectChannel(channelId: string): void;
  selectServer(url: string | null): void;
  readonly activeChannelId: string | null;
  goBack(): void;
  goForward(): void;
}

const columnStyle: CSSProperties = {
  display: 'flex',
  flexDirection: 'column',
  height: '100vh',
  width: '100%',
  overflow: 'hidden',
  userSelect: 'none',
  WebkitUserSelect: 'none',
};

export function AppRoot() {
  const { identity, servers, addServer, updateServer, deleteServer, changeProfile } = useIdentity();
  const myPublicKey = identity.publicKey;

  const activeServerUrl = useAppStore((s) => s.activeServerUrl) || null;
  const setActiveServerUrl = useAppStore((s) => s.setActiveServerUrl);
  const setActiveServer = useAppStore((s) => s.setActiveServer);
  const channels = useAppStore((s) => (activeServerUrl ? s.cache[activeServerUrl]?.channels : undefined)) ?? NO_CHANNELS;
  const channelGroups =
    useAppStore((s) => (activeServerUrl ? s.cache[activeServerUrl]?.channelGroups : undefined)) ?? NO_GROUPS;
  const collapsedGroupIds =
    useAppStore((s) => (activeServerUrl ? s.collapsedGroupIds[activeServerUrl] : undefined)) ?? NO_IDS;
  const readState = useAppStore((s) => (activeServerUrl ? s.readState[activeServerUrl] : undefined));
  const members = useAppStore((s) => (activeServerUrl ? s.members[activeServerUrl] : undefined)) ?? NO_MEMBERS;
  const voiceParticipants =
    useAppStore((s) => (activeServerUrl ? s.cache[activeServerUrl]?.voiceParticipants : undefined)) ??
    NO_VOICE_PARTICIPANTS;
  const {
    chatView: ChatViewSlot,
    directMessages: dm,
    serverSidebar: ServerSidebarSlot,
    memberList: MemberListSlot,
    titleBar: TitleBarSlot,
    dialogs: DialogsSlot,
    serverSettings: ServerSettingsSlot,
    bottomPanel: BottomPanelSlot,
    voiceChannelView: VoiceChannelViewSlot,
    topBanners: TopBannersSlot,
  } = useRootSlots();

  const activeEntry = useMemo(
    () => servers.find((server) => server.url === activeServerUrl) ?? null,
    [servers, activeServerUrl],
  );

  const { channelsLoaded } = useActiveServerData(activeServerUrl, myPublicKey);
  useJoinedServerPermissions(servers);
  useServerMembers(activeServerUrl, myPublicKey);
  useLiveEvents(activeServerUrl, myPublicKey);

  const { activeChannel, activeChannelId, handleChannelSelect, selectChannelOn } = useActiveChannel(
    activeServerUrl,
    channels,
  );
  useReadState(activeServerUrl, activeChannelId, myPublicKey);

  const history = useNavigationHistory({
    activeServerUrl,
    activeChannelId,
    channelsLoaded,
    activeChannelCount: channels.length,
    servers,
    selectServer: setActiveServerUrl,
    selectChannelOn,
  });

  const { isMuted } = useMutedChannels(activeServerUrl);
  const { hideMuted } = useHideMutedChannels(activeServerUrl);
  const visibleChannels = useMemo(
    () => orderedVisibleChannels(channels, channelGroups, collapsedGroupIds, hideMuted, isMuted, activeChannelId),
    [channels, channelGroups, collapsedGroupIds, hideMuted, isMuted, activeChannelId],
  );
  useKeyBindingActions({
    visibleChannels,
    activeChannelId,
    readState,
    isMuted,
    selectChannel: handleChannelSelect,
    goBack: history.goBack,
    goForward: history.goForward,
    toggleLastServer: history.toggleLastServer,
  });

  const { contextOptions, settingsTarget, closeSettings } = useServerContextOptions();
  const [showMemberPane, setShowMemberPane] = useState(true);
  const toggleMemberPane = useCallback(() => setShowMemberPane((shown) => !shown), []);

  // Joining selects the channel too; the user panel's voice session then joins the room.
  const handleVoiceJoin = useCallback(
    (channel: Channel) => {
      if (!activeServerUrl) return;
      handleChannelSelect(channel);
      useAppStore.getState().setVoiceConnection({ serverUrl: activeServerUrl, channelId: channel.id });
    },
    [activeServerUrl, handleChannelSelect],
  );

  const onSelectServer = useCallback((entry: ServerEntry) => setActiveServer(entry), [setActiveServer]);
  const onSelectDirectMessages = useCallback(() => setActiveServerUrl(null), [setActiveServerUrl]);
  const onCreateChannel = useCallback(
    (type: 'text' | 'voice', groupId: string) => useDialogStore.getState().openCreateChannel(type, groupId),
    [],
  );

  // One stable object whose members always reach the current state.
  const automation = useRef({ channels, handleChannelSelect, activeChannelId, history, setActiveServerUrl });
  automation.current = { channels, handleChannelSelect, activeChannelId, history, setActiveServerUrl };
  useEffect(() => {
    const api: RootAutomation = {
      selectChannel(channelId) {
        const channel = automation.current.channels.find((c) => c.id === channelId);
        if (channel) automation.current.handleChannelSelect(channel);
      },
      selectServer: (url) => automation.current.setActiveServerUrl(url),
      get activeChannelId() {
        return automation.current.activeChannelId;
      },
      goBack: () => automation.current.history.goBack(),
      goForward: () => automation.current.history.goForward(),
    };
    exposeForAutomation('root', api);
  }, []);

  const selected = activeChannel.id !== undefined ? activeChannel : null;

  return (
    <div data-region="app-root" style={columnStyle}>
      {TitleBarSlot ? (
        <div data-region="main-title-bar" style={{ flexShrink: 0 }}>
          <RegionBoundary region="main-title-bar">
            <TitleBarSlot
              identity={identity}
              canGoBack={history.canGoBack}
              canGoForward={history.canGoForward}
              onGoBack={history.goBack}
              onGoForward={history.goForward}
            />
          </RegionBoundary>
        </div>
      ) : (
        // Even empty, the strip keeps the chat clear of the window controls and lets the
        // frameless window be moved.
        <div data-region="main-title-bar" data-vostral-drag-region="" style={{ height: 32, flexShrink: 0 }} />
      )}
      <div data-region="top-banners">
        <RegionBoundary region="top-banners">
          {TopBannersSlot && <TopBannersSlot />}
          <OwnProfileWatchers identity={identity} servers={servers} />
        </RegionBoundary>
      </div>
      <RegionBoundary region="watchers">
        <FriendsSync servers={servers} />
        {dm ? <dm.watchers identity={identity} /> : <div data-region="dm-watchers" hidden />}
        <div data-region="push-registration-watcher" hidden />
        <OutboxFlusher identity={identity} />
        <MembershipWatchers servers={servers} updateServer={updateServer} deleteServer={deleteServer} />
      </RegionBoundary>
      <div style={{ display: 'flex', flex: 1, minHeight: 0 }}>
        <RegionBoundary region="server-rail">
          <ServerRail
            servers={servers}
            activeServerId={activeEntry?.id ?? null}
            dmActive={activeEntry === null}
            identity={identity}
            onSelectServer={onSelectServer}
            onAddServer={addServer}
            onSelectDirectMessages={onSelectDirectMessages}
            contextOptions={contextOptions}
          />
        </RegionBoundary>
        {activeEntry ? (
          <div
            data-region="server-sidebar"
            data-server-url={activeEntry.url}
            style={{ width: SERVER_SIDEBAR_WIDTH, minWidth: SERVER_SIDEBAR_WIDTH, flexShrink: 0 }}
          >
            {ServerSidebarSlot && (
              <RegionBoundary resetKey={activeEntry.url} region="server-sidebar">
                <ServerSidebarSlot
                  width={SERVER_SIDEBAR_WIDTH}
                  activeServer={activeEntry}
                  channels={channels}
                  activeChannel={selected}
                  voiceParticipants={voiceParticipants}
                  onChannelSelect={handleChannelSelect}
                  onJoinVoice={BottomPanelSlot ? handleVoiceJoin : undefined}
                  onCreateChannel={onCreateChannel}
                />
              </RegionBoundary>
            )}
          </div>
        ) : (
          dm ? (
            <RegionBoundary region="direct-messages-sidebar">
              <dm.sidebar />
            </RegionBoundary>
          ) : (
            <div data-region="direct-messages-sidebar" />
          )
        )}
        <div style={{ display: 'flex', flexDirection: 'column', flex: 1, minWidth: 0 }}>
          {activeEntry ? (
            <RegionBoundary resetKey={activeEntry.url} region="channel-header">
              <ChannelHeader
                channel={selected}
                serverUrl={activeEntry.url}
                showMemberPane={showMemberPane}
                onToggleMemberPane={toggleMemberPane}
              />
            </RegionBoundary>
          ) : (
            dm ? (
              <RegionBoundary region="dm-header">
                <dm.header showMemberPane={showMemberPane} onToggleMemberPane={toggleMemberPane} />
              </RegionBoundary>
            ) : (
              <div data-region="dm-header" />
            )
          )}
          <div style={{ display: 'flex', flex: 1, minHeight: 0 }}>
            {activeEntry ? (
              selected ? (
                <div
                  data-region={selected.type === 'voice' ? 'voice-channel-view' : 'chat-view'}
                  data-channel-id={selected.id}
                  style={{ flex: 1, minWidth: 0, display: 'flex', flexDirection: 'column' }}
                >
                  {selected.type === 'voice' && VoiceChannelViewSlot && (
                    <RegionBoundary resetKey={`${activeEntry.url}::${selected.id}`} region="voice-channel-view">
                      <VoiceChannelViewSlot
                        channelId={selected.id}
                        participants={voiceParticipants[selected.id] ?? NO_IDS}
                        serverUrl={activeEntry.url}
                      />
                    </RegionBoundary>
                  )}
                  {selected.type !== 'voice' && ChatViewSlot && (
                    <RegionBoundary resetKey={`${activeEntry.url}::${selected.id}`} region="chat-view">
                      <ChatViewSlot
                        channelId={selected.id}
                        serverUrl={activeEntry.url}
                        members={members}
                        showMemberPane={showMemberPane}
                      />
                    </RegionBoundary>
                  )}
                </div>
              ) : (
                // The chat area keeps its place (and the member pane its own) while no channel is
                // shown; once the server has answered with no channels at all, it says so.
                <div
                  data-region="empty-chat-view"
                  style={{
                    flex: 1,
                    minWidth: 0,
                    display: 'flex',
                    alignItems: 'center',
                    justifyContent: 'center',
                    padding: 24,
                    textAlign: 'center',
                    background: COLOR.background,
                    color: COLOR.muted,
                    fontSize: 15,
                  }}
                >
                  {channelsLoaded && channels.length === 0 ? NO_CHANNELS_TEXT : null}
                </div>
              )
            ) : (
              dm ? (
                <RegionBoundary region="direct-message-view">
                  <dm.view identity={identity} />
                </RegionBoundary>
              ) : (
                <div data-region="direct-message-view" style={{ flex: 1, minWidth: 0 }} />
              )
            )}
            {activeEntry && showMemberPane && (
              <div data-region="member-list" style={{ flexShrink: 0 }}>
                {MemberListSlot && (
                  <RegionBoundary resetKey={activeEntry.url} region="member-list">
                    <MemberListSlot members={members} serverUrl={activeEntry.url} identity={identity} />
                  </RegionBoundary>
                )}
              </div>
            )}
          </div>
        </div>
      </div>
      {BottomPanelSlot ? (
        <RegionBoundary region="bottom-panel">
          <BottomPanelSlot identity={identity} />
        </RegionBoundary>
      ) : (
        <div data-region="bottom-panel" />
      )}
      <div data-region="app-dialogs">
        {DialogsSlot && (
          <RegionBoundary region="app-dialogs">
            <DialogsSlot activeServerUrl={activeEntry?.url ?? null} identity={identity} changeProfile={changeProfile} />
          </RegionBoundary>
        )}
      </div>
      {settingsTarget !== null && (
        <div data-region="server-settings-dialog" data-server-url={settingsTarget}>
          {ServerSettingsSlot && <ServerSettingsSlot open onClose={closeSettings} serverUrl={settingsTarget} />}
        </div>
      )}
    </div>
  );
}
