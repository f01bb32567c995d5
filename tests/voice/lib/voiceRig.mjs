// What every browser voice test stands on: a real media server, the test chat server handing out
// real room tokens for it, Vite serving the voice harness page, Chromium with a speaking fake
// microphone, and members with session tokens.

import { execFileSync } from 'node:child_process';
import { generateKeyPairSync } from 'node:crypto';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startChatServer } from '../../e2e/lib/chatServer.mjs';
import { waitFor } from '../../e2e/lib/webdriver.mjs';
import { harness, startChromium, startWebServer } from './browser.mjs';
import { startMediaServer } from './mediaServer.mjs';

/** A looping test voice: espeak-ng speech at 48 kHz mono, made fresh by sox. */
export function makeSpeechWav(dir) {
  const raw = join(dir, 'speech-raw.wav');
  const out = join(dir, 'speech.wav');
  execFileSync('espeak-ng', ['-w', raw, '-s', '150', 'Testing the voice room. One two three four five. The quick brown fox.']);
  execFileSync('sox', [raw, '-r', '48000', '-c', '1', '-b', '16', out, 'repeat', '3']);
  return out;
}

function signingKey() {
  return generateKeyPairSync('ed25519').publicKey.export({ format: 'jwk' }).x;
}

export const CHANNELS = [
  { id: 'general', name: 'general', type: 'text', position: 0 },
  { id: 'lounge', name: 'Lounge', type: 'voice', position: 1 },
  { id: 'gaming', name: 'Gaming', type: 'voice', position: 2 },
  // One voice room per test, so that no test sees another's people.
  ...Array.from({ length: 8 }, (_, i) => ({ id: `room-${i + 1}`, name: `Room ${i + 1}`, type: 'voice', position: 3 + i })),
];

export async function startVoiceRig({ hostRules } = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'vostral-voice-'));
  const stops = [];
  try {
    const media = await startMediaServer();
    stops.push(() => media.stop());
    const chat = await startChatServer();
    stops.push(() => chat.stop());
    const web = await startWebServer();
    stops.push(() => web.stop());
    const browser = await startChromium({ audioFile: makeSpeechWav(dir), hostRules });
    stops.push(() => browser.stop());

    const pages = [];
    const rig = {
      media,
      chat,
      web,
      browser,
      /** Seeds members by name (the first is the owner) with session tokens, and the media server. */
      async members(...names) {
        const people = names.map((name) => ({ name, publicKey: signingKey() }));
        await chat.seed({
          channels: CHANNELS,
          members: people.map((p, i) => ({
            publicKey: p.publicKey,
            username: p.name,
            encryptionPublicKey: '',
            role: i === 0 ? 'owner' : 'member',
          })),
        });
        await chat.control('POST', '/voice/media', { livekitUrl: media.url, apiKey: media.apiKey, apiSecret: media.apiSecret });
        for (const person of people) person.sessionToken = await chat.issueToken(person.publicKey);
        return people;
      },
      /** A new browser window with the harness page, not joined yet. */
      async page() {
        const page = await browser.open(`${web.url}/voice/testing/voice-harness.html`);
        pages.push(page);
        await waitFor(() => page.executeScript('return window.__voiceHarness !== undefined'), {
          timeoutMs: 60_000,
          what: 'the voice harness page',
        });
        return page;
      },
      /** Joins `person` in the channel from `page`; answers the harness state after the join. */
      join(page, person, { channelId = 'lounge', identity = person.name, ...settings } = {}) {
        return harness(
          page,
          'return h.start(args[0])',
          { serverUrl: chat.url, sessionToken: person.sessionToken, channelId, identity, ...settings },
        );
      },
      state: (page) => harness(page, 'return h.state()'),
      /** Closes every window opened so far (their people drop out of their rooms). */
      async closePages() {
        for (const page of pages.splice(0)) await page.deleteSession().catch(() => {});
      },
      async stop() {
        for (const stop of stops.reverse()) await stop().catch(() => {});
        rmSync(dir, { recursive: true, force: true });
      },
    };
    return rig;
  } catch (error) {
    for (const stop of stops.reverse()) await stop().catch(() => {});
    rmSync(dir, { recursive: true, force: true });
    throw error;
  }
}
