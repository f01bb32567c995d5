// The voice session's requests to the chat server: the room token and the two reports.

export type ServerFetch = (path: string, init?: RequestInit) => Promise<Response>;

export interface VoiceTokenResponse {
  token: string;
  livekitUrl: string;
  serverMuted: boolean;
  serverDeafened: boolean;
}

export type TokenResult = { ok: true; answer: VoiceTokenResponse } | { ok: false; status: number };

/** The channel id goes into the query as it is (channel ids are the server's own); the identity is encoded. */
export const voiceTokenPath = (channelId: string, identity: string): string =>
  `/get-voice-token?room=${channelId}&identity=${encodeURIComponent(identity)}`;

export async function requestVoiceToken(send: ServerFetch, channelId: string, identity: string): Promise<TokenResult> {
  const response = await send(voiceTokenPath(channelId, identity));
  if (!response.ok) return { ok: false, status: response.status };
  const body = (await response.json()) as Partial<Record<keyof VoiceTokenResponse, unknown>>;
  if (typeof body.token !== 'string' || typeof body.livekitUrl !== 'string') {
    throw new Error('the voice token answer has no token or address');
  }
  return {
    ok: true,
    answer: {
      token: body.token,
      livekitUrl: body.livekitUrl,
      serverMuted: body.serverMuted === true,
      serverDeafened: body.serverDeafened === true,
    },
  };
}

const postJson = (send: ServerFetch, path: string, body: unknown): Promise<void> =>
  send(path, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) }).then(
    () => undefined,
    () => undefined,
  );

/** Who is in the room; any failure is ignored (the next event or the timer reports again). */
export const reportVoiceState = (send: ServerFetch, channelId: string, participants: string[]): Promise<void> =>
  postJson(send, '/voice-state', { channelId, participants });

export const reportSelfStatus = (
  send: ServerFetch,
  channelId: string,
  muted: boolean,
  deafened: boolean,
): Promise<void> => postJson(send, '/voice-state/self-status', { channelId, muted, deafened });
