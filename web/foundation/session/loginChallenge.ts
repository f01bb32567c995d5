// A login challenge is whatever text the server chose, and the client signs it with the same key
// that signs join requests, channel messages and direct messages. A hostile server could send one
// of those texts as a "challenge" and replay the signature elsewhere, so any challenge that has
// the shape of another signed text is refused before it reaches the signer.

/** "<channelId>:<ISO 8601 UTC timestamp>:<content>", the text signed for a channel message. */
const CHANNEL_MESSAGE_SHAPE = /^[^:]*:\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?Z:/;

/** Prefixes of the join-request and direct-message texts. */
const SIGNED_TEXT_PREFIXES = ['join:', 'dm:'] as const;

export const LOGIN_CHALLENGE_REFUSED = 'Refused to sign a login challenge that looks like another signed message';

/** True when the challenge could be taken for a join, direct-message or channel-message text. */
export function looksLikeOtherSignedText(challenge: string): boolean {
  return SIGNED_TEXT_PREFIXES.some((prefix) => challenge.startsWith(prefix)) || CHANNEL_MESSAGE_SHAPE.test(challenge);
}
