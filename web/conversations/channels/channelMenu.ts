// The right-click menu of a channel row: what the user may do to that channel.

import type { MenuOption } from '../../foundation/overlay/MenuOption';
import type { ChannelGroup } from '../../foundation/model';
import { DELETE_CHANNEL, MUTE_CHANNEL, moveToGroupLabel, RENAME_CHANNEL, UNMUTE_CHANNEL } from './channelTexts';

export interface ChannelMenuInput {
  canRename: boolean;
  isMuted: boolean;
  canMove: boolean;
  /** The server's groups other than the channel's own, in group order. */
  otherGroups: readonly ChannelGroup[];
  canDelete: boolean;
  onRename(): void;
  onToggleMute(): void;
  onMoveToGroup(group: ChannelGroup): void;
  onDelete(): void;
}

export function channelMenuOptions(input: ChannelMenuInput): MenuOption[] {
  const options: MenuOption[] = [];
  if (input.canRename) options.push({ label: RENAME_CHANNEL, onPress: input.onRename });
  options.push({ label: input.isMuted ? UNMUTE_CHANNEL : MUTE_CHANNEL, onPress: input.onToggleMute });
  if (input.canMove) {
    for (const group of input.otherGroups) {
      options.push({ label: moveToGroupLabel(group.name), onPress: () => input.onMoveToGroup(group) });
    }
  }
  if (input.canDelete) options.push({ label: DELETE_CHANNEL, destructive: true, onPress: input.onDelete });
  return options;
}

