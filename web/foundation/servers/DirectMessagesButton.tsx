import { Tooltip } from '@mantine/core';
import { useAppStore } from '../store/appStore';
import { ACCENT, KICKED_RED, railButtonStyle } from './railStyle';
import { badgeLabel, directMessagesBadgeCount } from './railBadge';
import { PLAIN } from '../../ui';

export interface DirectMessagesButtonProps {
  active: boolean;
  onPress: () => void;
}

export function DirectMessagesButton({ active, onPress }: DirectMessagesButtonProps) {
  const count = useAppStore((s) => directMessagesBadgeCount(s.incomingFriendRequests, s.dmUnread));
  const badge = badgeLabel(count);
  return (
    <Tooltip label="Direct Messages" position="right" withArrow>
      <button
        type="button"
        aria-pressed={active}
        onClick={onPress}
        style={{
          ...railButtonStyle,
          fontSize: 14,
          fontWeight: 700,
          color: active ? PLAIN.whiteLong : railButtonStyle.color,
          background: active ? ACCENT : railButtonStyle.background,
        }}
      >
        DM
        {badge !== null && (
          <span
            data-badge=""
            style={{
              position: 'absolute',
              top: -4,
              right: -4,
              minWidth: 18,
              height: 18,
              padding: '0 5px',
              boxSizing: 'border-box',
              borderRadius: 9,
              background: KICKED_RED,
              color: PLAIN.whiteLong,
              fontSize: 11,
              fontWeight: 700,
              lineHeight: '18px',
              textAlign: 'center',
            }}
          >
            {badge}
          </span>
        )}
      </button>
    </Tooltip>
  );
}
