// The three restrictions that last a while (voice ban, chat ban, timeout) and the one-press
// actions that lift or set a standing at once, with what the member record becomes after each.

import type { MemberModerationState } from '../../foundation/model';
import { MAX_TIMEOUT_MS } from './moderationModel';

export type RestrictionKey = 'voiceBan' | 'chatBan' | 'timeout';

export interface RestrictionAction {
  endpoint: string;
  title: string;
  description: string;
  confirmLabel: string;
  loadingLabel: string;
  allowPermanent: boolean;
  maxDurationMs: number | null;
  successPatch: Partial<MemberModerationState>;
}

export const RESTRICTION_ACTIONS: Readonly<Record<RestrictionKey, RestrictionAction>> = {
  voiceBan: {
    endpoint: '/moderation/voice-ban',
    title: 'Ban',
    description: 'Prevents them from joining any voice channel. They can still use text chat.',
    confirmLabel: 'Ban from Voice',
    loadingLabel: 'Banning…',
    allowPermanent: true,
    maxDurationMs: null,
    successPatch: { voiceBanned: true },
  },
  chatBan: {
    endpoint: '/moderation/chat-ban',
    title: 'Chat Ban',
    description: 'Prevents them from sending messages. They can still use voice channels.',
    confirmLabel: 'Chat Ban',
    loadingLabel: 'Banning…',
    allowPermanent: true,
    maxDurationMs: null,
    successPatch: { chatBanned: true },
  },
  timeout: {
    endpoint: '/moderation/timeout',
    title: 'Timeout',
    description: 'Blocks both chat and voice for a limited time — up to 28 days.',
    confirmLabel: 'Timeout',
    loadingLabel: 'Applying…',
    allowPermanent: false,
    maxDurationMs: MAX_TIMEOUT_MS,
    successPatch: { timedOut: true },
  },
};

export type QuickAction = 'voiceUnban' | 'chatUnban' | 'timeoutRemove' | 'serverMute' | 'serverUnmute' | 'serverDeafen' | 'serverUndeafen';

/** The request each one-press action sends and the fields it sets once the server agrees. */
export const QUICK_ACTIONS: Readonly<Record<QuickAction, { path: string; patch: Partial<MemberModerationState> }>> = {
  voiceUnban: { path: '/moderation/voice-unban', patch: { voiceBanned: false } },
  chatUnban: { path: '/moderation/chat-unban', patch: { chatBanned: false } },
  timeoutRemove: { path: '/moderation/timeout-remove', patch: { timedOut: false, timeoutUntil: null } },
  serverMute: { path: '/moderation/server-mute', patch: { serverMuted: true } },
  serverUnmute: { path: '/moderation/server-unmute', patch: { serverMuted: false } },
  serverDeafen: { path: '/moderation/server-deafen', patch: { serverMuted: true, serverDeafened: true } },
  serverUndeafen: { path: '/moderation/server-undeafen', patch: { serverMuted: false, serverDeafened: false } },
};
