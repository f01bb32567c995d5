// The words of the direct-message views, in one place so the views and their tests agree.

export const DM_TEXTS = {
  tooLong: 'Message is too long (max ~2900 bytes).',
  sendFailed: 'Failed to send message',
  sendFailedLog: 'Failed to send direct message',
  olderFailedLog: 'Failed to load earlier messages',
  undecryptable: '[Unable to decrypt message]',
  notificationBody: 'sent you a message',
  unknownSender: 'Unknown',
  send: 'Send',
  messagePlaceholder: (username: string) => `Message @${username}`,
  /** Both follow the friend's name. */
  keyMismatchSendBlocked: "'s key differs between servers you share — verify their safety number before you can send.",
  noEncryptionKey: " hasn't finished setting up encryption yet — you'll be able to message them once they have.",
  emptyTitle: 'Direct Messages',
  emptyHint: 'Select a conversation or start a new one.',

  sidebarTitle: 'DIRECT MESSAGES',
  incomingTitle: 'INCOMING FRIEND REQUESTS',
  accept: 'Accept',
  reject: 'Reject',
  noFriends: 'No direct messages yet',
  noKeyTip: "Hasn't set up encryption yet",
  mismatchTip: 'Key differs between shared servers — verify safety number',

  offline: 'offline',
  headerMismatchTip:
    "This contact's key differs between servers you share — verify their safety number before trusting this conversation.",
  verifiedTip: 'Safety number verified',
  verifyTip: 'Verify safety number',
  friendMenu: 'Friend options',
  removeFriend: 'Remove Friend',
  blockUser: 'Block User',
  removeFailed: 'Failed to remove friend',
  blockFailed: 'Failed to block user',
  dismiss: 'Dismiss',

  /** Followed by the friend's name. */
  verifyTitleLead: 'Verify ',
  verifyDescription:
    "Compare this number with your friend through a call, in person, or another app you already trust — never by sending it through this app's own chat, since that's exactly what's being verified. If the numbers match, no one is intercepting your messages.",
  numberPending: '…',
  alreadyVerified: 'Already verified ✓',
  dialogMismatch:
    "This contact's key differs between servers you share — extra reason to verify before trusting this conversation.",
  close: 'Close',
  markVerified: 'Numbers Match — Mark Verified',
} as const;
