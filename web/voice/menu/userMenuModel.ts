// The voice participant menu's layout rules: where it opens and which moderation entries it
// offers, as plain functions.
import type { ModerationHandle } from '../../admin/interaction/UserInteractionScope';

export const MENU_WIDTH = 230;
/** The width plus a margin that keeps the menu off the window's edge. */
const RIGHT_ROOM = 238;
/** The height of the menu's rows ("View Profile" and the moderation entries). */
export const USER_MENU_ROW_HEIGHT = 34;

export type ModerationAction = keyof Pick<
  ModerationHandle,
  | 'openVoiceKick'
  | 'serverUndeafen'
  | 'serverUnmute'
  | 'serverMute'
  | 'serverDeafen'
  | 'unbanVoice'
  | 'openVoiceBan'
  | 'unbanChat'
  | 'openChatBan'
  | 'removeTimeout'
  | 'openTimeout'
>;

export interface ModerationEntry {
  label: string;
  action: ModerationAction;
  destructive: boolean;
}

export function moderationEntries(handle: ModerationHandle | undefined): ModerationEntry[] {
  if (!handle?.canModerateAny) return [];
  const entries: ModerationEntry[] = [];
  const add = (shown: boolean, label: string, action: ModerationAction, destructive: boolean) => {
    if (shown) entries.push({ label, action, destructive });
  };
  const voice = handle.canModerateVoice;
  const deafened = handle.serverDeafened;
  add(voice, 'Kick from Voice', 'openVoiceKick', false);
  add(voice && deafened, 'Remove Server Deafen', 'serverUndeafen', false);
  add(voice && !deafened && handle.serverMuted, 'Remove Server Mute', 'serverUnmute', false);
  add(voice && !deafened && !handle.serverMuted, 'Server Mute', 'serverMute', true);
  add(voice && !deafened, 'Server Deafen', 'serverDeafen', true);
  add(voice && handle.voiceBanned, 'Unban from Voice', 'unbanVoice', false);
  add(voice && !handle.voiceBanned, 'Ban from Voice', 'openVoiceBan', true);
  add(handle.canModerateChat && handle.chatBanned, 'Unban from Chat', 'unbanChat', false);
  add(handle.canModerateChat && !handle.chatBanned, 'Chat Ban', 'openChatBan', true);
  add(handle.canTimeout && handle.timedOut, 'Remove Timeout', 'removeTimeout', false);
  add(handle.canTimeout && !handle.timedOut, 'Timeout', 'openTimeout', true);
  return entries;
}

/** Where the menu opens: at the pointer, pulled back so that it stays inside the window. */
export function userMenuPosition(
  point: { x: number; y: number },
  window: { width: number; height: number },
  isSelf: boolean,
  moderationCount: number,
): { left: number; top: number } {
  const height = (isSelf ? 80 : 150) + USER_MENU_ROW_HEIGHT * moderationCount;
  return { left: Math.min(point.x, window.width - RIGHT_ROOM), top: Math.min(point.y, window.height - height) };
}

/** The volume caption: whole percent. */
export const volumePercent = (volume: number): string => `${Math.round(volume * 100)}%`;
