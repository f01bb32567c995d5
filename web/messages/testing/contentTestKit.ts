// Helpers of the content view's tests: a fake chat server and link-preview services behind fetch,
// and waiting for the view to settle.

import { act } from 'react';
import { installClient, stubFetch, type RecordedRequest } from '../../foundation/testing/sessionTestKit';

export const SERVER = 'https://chat.example.com';
export const TOKEN = 'session-token-1';

/** A tiny PNG body; the tests never decode it. */
const PICTURE = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

export interface FakeWorld {
  requests: RecordedRequest[];
  /** Requests whose URL starts with the text. */
  to(prefix: string): RecordedRequest[];
}

/**
 * Installs a client holding TOKEN for SERVER and a fetch that answers: the server's upload store
 * and image proxy with a picture, both oEmbed services with a preview, and 404 for anything else.
 */
export function fakeWorld(): FakeWorld {
  installClient({ [SERVER]: TOKEN });
  const requests = stubFetch((request) => {
    const url = new URL(request.url);
    if (request.url.startsWith(`${SERVER}/uploads/media/`) || request.url.startsWith(`${SERVER}/proxy-image?`)) {
      return new Response(PICTURE, { status: 200, headers: { 'Content-Type': 'image/png' } });
    }
    if (url.pathname === '/oembed') {
      return new Response(JSON.stringify({ title: `Preview of ${url.searchParams.get('url')}`, author_name: 'Author', thumbnail_url: 'https://thumbs.test/t.jpg' }), {
        status: 200,
        headers: { 'Content-Type': 'application/json' },
      });
    }
    return new Response('', { status: 404 });
  });
  return { requests, to: (prefix) => requests.filter((r) => r.url.startsWith(prefix)) };
}

/** Lets fetches, effects and state updates run. */
export async function settle(rounds = 20): Promise<void> {
  for (let i = 0; i < rounds; i++) {
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
  }
}
