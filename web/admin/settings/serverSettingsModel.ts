// The server settings as the settings views read them, their change history and the ban list,
// and the texts those views make of them.

import type { AdminAnswer } from '../common/adminRequests';

export const SAVED_NOTICE_MS = 2000;

export const MANAGE_SERVER_LABEL = 'Server Settings & Permanent Deletion';
export const NEED_MANAGE_SERVER = `You need the “${MANAGE_SERVER_LABEL}” permission to change this.`;

export interface ServerSettings {
  gifApiKeySet: boolean;
  retainRolesOnRejoin: boolean;
  showDeletedMessages: boolean;
  dmsDisabled: boolean;
  serverMessagesChannelId: string | null;
  serverVersion: string | null;
}

export type SwitchKey = 'retainRolesOnRejoin' | 'showDeletedMessages' | 'dmsDisabled';

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** The settings answer, or null when it is not an object. */
export function readServerSettings(body: unknown): ServerSettings | null {
  if (!isRecord(body)) return null;
  return {
    gifApiKeySet: body.gifApiKeySet === true,
    retainRolesOnRejoin: body.retainRolesOnRejoin === true,
    showDeletedMessages: body.showDeletedMessages === true,
    dmsDisabled: body.dmsDisabled === true,
    serverMessagesChannelId: typeof body.serverMessagesChannelId === 'string' && body.serverMessagesChannelId !== '' ? body.serverMessagesChannelId : null,
    serverVersion: typeof body.serverVersion === 'string' && body.serverVersion !== '' ? body.serverVersion : null,
  };
}

export interface SettingChange {
  id: string;
  key: string;
  to: string;
  actorUsername: string | null;
  actorPublicKey: string;
  timestamp: string;
}

export function readSettingChanges(list: readonly unknown[]): SettingChange[] {
  return list.filter(isRecord).map((r, index) => ({
    id: typeof r.id === 'string' || typeof r.id === 'number' ? String(r.id) : `change-${index}`,
    key: typeof r.key === 'string' ? r.key : '',
    to: typeof r.to === 'string' ? r.to : String(r.to ?? ''),
    actorUsername: typeof r.actorUsername === 'string' && r.actorUsername !== '' ? r.actorUsername : null,
    actorPublicKey: typeof r.actorPublicKey === 'string' ? r.actorPublicKey : '',
    timestamp: typeof r.timestamp === 'string' ? r.timestamp : '',
  }));
}

export interface BanEntry {
  publicKey: string;
  username: string;
  banReason: string | null;
  banExpiresAt: string | null;
}

export function readBans(list: readonly unknown[]): BanEntry[] {
  return list
    .filter(isRecord)
    .filter((r) => typeof r.publicKey === 'string' && r.publicKey !== '')
    .map((r) => ({
      publicKey: r.publicKey as string,
      username: typeof r.username === 'string' ? r.username : `${(r.publicKey as string).slice(0, 8)}…`,
      banReason: typeof r.banReason === 'string' && r.banReason !== '' ? r.banReason : null,
      banExpiresAt: typeof r.banExpiresAt === 'string' && r.banExpiresAt !== '' ? r.banExpiresAt : null,
    }));
}

export interface TextChannelChoice {
  id: string;
  name: string;
}

/** The text channels of a GET /channels answer. */
export function readTextChannels(list: readonly unknown[]): TextChannelChoice[] {
  return list
    .filter(isRecord)
    .filter((r) => r.type === 'text' && typeof r.id === 'string')
    .map((r) => ({ id: r.id as string, name: typeof r.name === 'string' ? r.name : (r.id as string) }));
}

export type ChangeTone = 'blue' | 'green' | 'grey';

/** The bold label of a history row and its colour. */
export function settingChangeLabel(change: SettingChange, channels: readonly TextChannelChoice[]): { text: string; tone: ChangeTone } {
  if (change.key === 'server_messages_channel') {
    if (change.to === '' || change.to === 'none') return { text: 'Server messages channel: None', tone: 'blue' };
    const name = channels.find((c) => c.id === change.to)?.name ?? change.to;
    return { text: `Server messages channel: #${name}`, tone: 'blue' };
  }
  return change.to === 'true' ? { text: 'Enabled', tone: 'green' } : { text: 'Disabled', tone: 'grey' };
}

/** "by <username>", else the first 8 characters of the key and an ellipsis. */
export function changeActorText(change: SettingChange): string {
  return `by ${change.actorUsername ?? `${change.actorPublicKey.slice(0, 8)}…`}`;
}

/** The text a refused or failed save shows; null when the server agreed. */
export function saveRefusalText(answer: AdminAnswer | null, fallback: string): string | null {
  if (answer === null) return fallback;
  if (answer.ok) return null;
  if (answer.status === 403) return NEED_MANAGE_SERVER;
  return answer.error ?? fallback;
}

export interface SwitchRow {
  key: SwitchKey;
  title: string;
  on: string;
  off: string;
}

export const MODERATION_SWITCHES: readonly SwitchRow[] = [
  {
    key: 'retainRolesOnRejoin',
    title: 'Keep roles when a member rejoins',
    on: 'Roles are kept when someone is kicked, banned or leaves — they come back with exactly what they had.',
    off: 'Roles are cleared when someone is kicked, banned or leaves. They rejoin with no elevated permissions and have to be granted them again.',
  },
  {
    key: 'showDeletedMessages',
    title: 'Show deleted messages',
    on: 'Deleted messages stay visible to every member, marked as deleted, with their original content available on click — an accurate, shared record.',
    off: 'Deleted messages are hidden from everyone once removed, same as today.',
  },
  {
    key: 'dmsDisabled',
    title: 'Disable direct messages',
    on: 'New direct messages sent through this server are refused. Existing conversations and friend requests are unaffected.',
    off: 'Members can send each other direct messages through this server, same as today.',
  },
];
