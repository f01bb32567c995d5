import {
  IconChevronDown,
  IconChevronUp,
  IconCopy,
  IconDoorExit,
  IconEye,
  IconEyeOff,
  IconMoodSmile,
  IconRefresh,
  IconSettings,
  IconShield,
  IconUserPlus,
  type Icon,
} from '@tabler/icons-react';
import { DropdownMenu } from '../../foundation/overlay/DropdownMenu';
import { useHideMutedChannels } from '../../foundation/overlay/mutedChannels';
import { copyServerUrl } from '../../foundation/root/useServerContextOptions';
import { useMyPermissionSet } from '../../foundation/store/useMyPermissionSet';
import { COLOR, useHover } from '../../ui';
import type { ServerUpdateControl } from './serverAdministration';
import { serverHeaderOptions, type ServerHeaderEntry } from './serverHeaderOptions';
import { Isolate } from '../../foundation/shell/Isolate';

const ICONS: Record<ServerHeaderEntry['key'], Icon> = {
  joinRequests: IconUserPlus,
  manageRoles: IconShield,
  settings: IconSettings,
  emojis: IconMoodSmile,
  update: IconRefresh,
  updating: IconRefresh,
  copyAddress: IconCopy,
  hideMuted: IconEyeOff,
  showMuted: IconEye,
  leave: IconDoorExit,
};

export interface ServerHeaderMenuProps {
  serverName: string;
  serverUrl: string;
  isOwner: boolean;
  /** Each administration action is offered only when given. */
  onViewJoinRequests?: () => void;
  onManageRoles?: () => void;
  onEditEmojis?: () => void;
  onOpenServerSettings?: () => void;
  serverUpdate?: ServerUpdateControl;
  onLeaveServer(): void;
}

export function ServerHeaderMenu(props: ServerHeaderMenuProps) {
  const { serverName, serverUrl } = props;
  const permissions = useMyPermissionSet(serverUrl);
  const { hideMuted, toggleHideMuted } = useHideMutedChannels(serverUrl);
  const [hovered, hover] = useHover();

  const options = serverHeaderOptions({
    onViewJoinRequests: props.onViewJoinRequests,
    onManageRoles: props.onManageRoles,
    onOpenServerSettings: props.onOpenServerSettings,
    onEditEmojis: props.onEditEmojis,
    serverUpdate: props.serverUpdate,
    onCopyAddress: () => copyServerUrl({ id: serverUrl, name: serverName, url: serverUrl }),
    hideMuted,
    onToggleHideMuted: toggleHideMuted,
    isOwner: props.isOwner,
    onLeaveServer: props.onLeaveServer,
  }).map((entry) => {
    const EntryIcon = ICONS[entry.key];
    return { ...entry, icon: <EntryIcon size={14} /> };
  });

  return (
    <DropdownMenu
      options={options}
      permissions={permissions}
      trigger={({ toggle, isOpen }) => (
        <div
          role="button"
          aria-haspopup="menu"
          aria-expanded={isOpen}
          data-server-header={serverUrl}
          onClick={toggle}
          {...hover}
          style={{
            display: 'flex',
            alignItems: 'center',
            gap: 8,
            height: 50,
            padding: '0 16px',
            boxSizing: 'border-box',
            borderTopLeftRadius: 16,
            borderBottom: `1px solid ${COLOR.border}`,
            background: hovered ? 'rgba(0,0,0,0.2)' : 'transparent',
            cursor: 'pointer',
            color: COLOR.text,
          }}
        >
          <span style={{ flex: 1, minWidth: 0, fontWeight: 700, whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis' }}>
            <Isolate>{serverName}</Isolate>
          </span>
          {isOpen ? <IconChevronUp size={16} /> : <IconChevronDown size={16} />}
        </div>
      )}
    />
  );
}
