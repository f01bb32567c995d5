import type { Channel } from '../model';
import { Isolate } from '../shell/Isolate';
import { ChatHeaderBar } from './ChatHeaderBar';
import { ConnectionQuality } from './ConnectionQualityView';
import { LoginProblemBanner } from './LoginProblemBanner';
import { TOKEN } from '../../ui';

export interface ChannelHeaderProps {
  /** Null while no channel is selected. */
  channel: Channel | null | undefined;
  serverUrl: string;
  showMemberPane: boolean;
  onToggleMemberPane: () => void;
  onOpenSidebar?: () => void;
}

export function ChannelHeader({ channel, serverUrl, showMemberPane, onToggleMemberPane, onOpenSidebar }: ChannelHeaderProps) {
  const title = channel ? (
    <>
      <span style={{ fontWeight: 600, whiteSpace: 'nowrap', flexShrink: 0 }}>
        # <Isolate>{channel.name}</Isolate>
      </span>
      <span
        style={{
          color: TOKEN.secondaryText,
          fontSize: 13,
          whiteSpace: 'nowrap',
          overflow: 'hidden',
          textOverflow: 'ellipsis',
          minWidth: 0,
        }}
      >
        {channel.description || 'No description'}
      </span>
    </>
  ) : null;

  return (
    <>
      <ChatHeaderBar
        title={title}
        showMemberPane={showMemberPane}
        onToggleMemberPane={onToggleMemberPane}
        onOpenSidebar={onOpenSidebar}
        right={<ConnectionQuality serverUrl={serverUrl} />}
      />
      <LoginProblemBanner serverUrl={serverUrl} />
    </>
  );
}
