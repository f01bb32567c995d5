// Friends, friend requests and direct messages.

export interface DirectMessage {
  id: string | number;
  senderId: string;
  recipientId: string;
  /** The encrypted envelope on the wire; the plaintext once in the store. */
  content: string;
  /** ISO 8601. */
  timestamp: string;
  signature: string;
}

export interface DmConversation {
  /** Plaintext content, oldest first. */
  messages: DirectMessage[];
  lastFetched: number;
}

export interface Friend {
  publicKey: string;
  username: string;
  pfp: string | null;
  /** "" when unknown. */
  encryptionPublicKey: string;
  /** The server that carries the direct messages with this friend. */
  relayServerUrl: string;
  /** ISO 8601, as the server sends it. */
  since: string;
  safetyNumberVerified: boolean;
  /** Shared servers report different encryption keys for this friend. */
  crossServerKeyMismatch: boolean;
}

export interface IncomingFriendRequest {
  id: string;
  requesterId: string;
  requesterUsername: string;
  requesterPfp: string | null;
  /** "" when not sent. */
  requesterEncryptionPublicKey: string;
  createdAt: string;
  serverUrl: string;
}

export interface OutgoingFriendRequest {
  id: string;
  recipientId: string;
  recipientUsername: string;
  recipientPfp: string | null;
  recipientEncryptionPublicKey: string;
  createdAt: string;
  serverUrl: string;
}
