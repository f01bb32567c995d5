import { IconHash, IconVolume } from '@tabler/icons-react';
import { useRef } from 'react';
import { ContextMenuArea } from '../../foundation/overlay/ContextMenu';
import type { Channel, ChannelGroup } from '../../foundation/model';
import { COLOR, useHover } from '../../ui';
import { channelMenuOptions } from './channelMenu';
import { channelRowMarks } from './channelMarks';
import { voicePress } from './voicePress';
import { Isolate } from '../../foundation/shell/Isolate';

export interface ChannelRowProps {
  channel: Channel;
  isActive: boolean;
  onSelect(): void;
  /** Voice channels only: a quick second press joins. */
  onJoinVoice?: () => void;
  /** Already false for a muted channel. */
  unread: boolean;
  mentionCount: number;
  isMuted: boolean;
  onToggleMute(): void;
  canRename: boolean;
  canDelete: boolean;
  onRequestRename(): void;
  onRequestDelete(): void;
  canMove: boolean;
  /** The server's other groups, in group order. */
  otherGroups: readonly ChannelGroup[];
  onMoveToGroup(group: ChannelGroup): void;
}

export function ChannelRow(props: ChannelRowProps) {
  const { channel, isActive, onSelect, onJoinVoice, unread, mentionCount } = props;
  const [hovered, hover] = useHover();
  // When this row was last pressed; 0 for never, and again after a join.
  const lastPressAt = useRef(0);

  const isVoice = channel.type === 'voice';
  const marks = isVoice ? { showDot: false, emphasised: isActive, badge: null } : channelRowMarks(unread, mentionCount, isActive);

  const press = () => {
    if (!isVoice) {
      onSelect();
      return;
    }
    const next = voicePress(lastPressAt.current, Date.now());
    lastPressAt.current = next.lastPressAt;
    if (next.action === 'join') onJoinVoice?.();
    else onSelect();
  };

  const options = channelMenuOptions({
    canRename: props.canRename,
    isMuted: props.isMuted,
    canMove: props.canMove,
    otherGroups: props.otherGroups,
    canDelete: props.canDelete,
    onRename: props.onRequestRename,
    onToggleMute: props.onToggleMute,
    onMoveToGroup: props.onMoveToGroup,
    onDelete: props.onRequestDelete,
  });

  const Icon = isVoice ? IconVolume : IconHash;
  const colour = marks.emphasised || hovered ? COLOR.text : COLOR.muted;
  return (
    <ContextMenuArea options={options}>
      <div
        role="button"
        data-channel-id={channel.id}
        aria-current={isActive ? 'true' : undefined}
        onClick={press}
        {...hover}
        style={{
          position: 'relative',
          display: 'flex',
          alignItems: 'center',
          gap: 6,
          height: 32,
          margin: '1px 8px',
          padding: '0 8px',
          borderRadius: 6,
          cursor: 'pointer',
          color: colour,
          background: isActive ? COLOR.raisedHover : hovered ? COLOR.faint : 'transparent',
        }}
      >
        {marks.showDot && (
          <span
            data-unread-dot=""
            style={{
              position: 'absolute',
              left: -8,
              top: '50%',
              width: 5,
              height: 5,
              marginTop: -2.5,
              borderRadius: '50%',
              background: COLOR.text,
            }}
          />
        )}
        <Icon size={16} style={{ flexShrink: 0, opacity: marks.emphasised ? 1 : 0.7 }} />
        <span
          style={{
            flex: 1,
            minWidth: 0,
            whiteSpace: 'nowrap',
            overflow: 'hidden',
            textOverflow: 'ellipsis',
            fontSize: 14,
            fontWeight: marks.emphasised ? 600 : 400,
          }}
        >
          <Isolate>{channel.name}</Isolate>
        </span>
        {marks.badge !== null && (
          <span
            data-mention-badge=""
            style={{
              flexShrink: 0,
              minWidth: 16,
              height: 16,
              padding: '0 4px',
              boxSizing: 'border-box',
              borderRadius: 8,
              background: COLOR.red,
              color: '#fff',
              fontSize: 11,
              fontWeight: 700,
              lineHeight: '16px',
              textAlign: 'center',
            }}
          >
            {marks.badge}
          </span>
        )}
      </div>
    </ContextMenuArea>
  );
}
