// The channel column's own texts: menu entries, dialog texts and the answers to refused requests.

export const RENAME_CHANNEL = 'Rename Channel';
export const MUTE_CHANNEL = 'Mute Channel';
export const UNMUTE_CHANNEL = 'Unmute Channel';
export const DELETE_CHANNEL = 'Delete Channel';
export const TEXT_CHANNEL = 'Text Channel';
export const VOICE_CHANNEL = 'Voice Channel';

export function moveToGroupLabel(groupName: string): string {
  return `Move to “${groupName}”`;
}

export function addChannelLabel(groupName: string): string {
  return `Add channel to ${groupName}`;
}

export const CHANNEL_NAME_PLACEHOLDER = 'Channel name';
export const NEW_CHANNEL_PLACEHOLDER = 'channel-name';

export function renameClashNote(name: string): string {
  return `Another channel is already called “${name}”. That’s allowed — they’ll just look alike in the sidebar.`;
}

export function createClashNote(name: string): string {
  return `A channel called “${name}” already exists. You can still create this one — they’ll just look alike in the sidebar.`;
}

export const DELETE_CHANNEL_TEXT =
  'The channel disappears for everyone, but nothing is destroyed — its messages are kept and an admin can restore it from Server Settings → Channels.';

export function createChannelTitle(type: 'text' | 'voice'): string {
  return `New ${type === 'text' ? 'Text' : 'Voice'} Channel`;
}

export const NO_SERVER_SELECTED = 'No server selected.';

/** What a refused or failed channel request shows: its text on 403, and when nothing better came. */
export const CHANNEL_REQUEST_TEXTS = {
  rename: { forbidden: "You don't have permission to rename channels.", failed: 'Could not rename the channel.' },
  delete: { forbidden: "You don't have permission to delete channels.", failed: 'Could not delete the channel.' },
  create: { forbidden: "You don't have permission to create channels.", failed: 'Could not create that channel.' },
} as const;

export const MOVE_FAILED_LOG = 'Failed to move channel';
export const CREATE_FAILED_LOG = 'Failed to create channel';

export const LIVE = 'LIVE';
export const WATCH = 'Watch';
