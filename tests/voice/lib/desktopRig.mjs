// What the desktop voice tests and the voice benchmark stand on: the real desktop program with an
// identity on the test chat server, a real media server the chat server mints room tokens for,
// PulseAudio with the `vostral_speakers` null sink the program plays into and the
// `vostral_microphone` source it records from (fed a steady tone unless a test feeds it something
// else), and Node participants in the same rooms.
//
//   const rig = await startDesktopRig();
//   const nell = await rig.peer('room-1', 'Nell');
//   await rig.join('room-1');
//   await rig.microphone.feed(null);   // the microphone falls silent
//   ...
//   await rig.stop();

import { startServerSession, stopServerSession } from '../../e2e/lib/serverSession.mjs';
import { makeKeys } from '../../e2e/lib/identityFixtures.mjs';
import { inPage } from '../../e2e/lib/vostral.mjs';
import { waitFor } from '../../e2e/lib/webdriver.mjs';
import { startMediaServer } from './mediaServer.mjs';
import { disposePeers, joinPeer, now } from './nodePeer.mjs';
import { ensurePulse, playLoop, tonePcm } from './pulse.mjs';

export const USER = 'Robin';

/** What the microphone plays unless a test feeds it something else: a steady 440 Hz tone. */
export const MICROPHONE_TONE = tonePcm({ frequency: 440, amplitude: 0.3, seconds: 1 });

export const CHANNELS = [
  { id: 'general', name: 'general', type: 'text', groupId: 'g-text', position: 0 },
  // One voice room per test, so that no test hears another's people.
  ...Array.from({ length: 10 }, (_, i) => ({ id: `room-${i + 1}`, name: `Room ${i + 1}`, type: 'voice', groupId: 'g-voice', position: i })),
];
const GROUPS = [
  { id: 'g-text', name: 'Text Channels', position: 0 },
  { id: 'g-voice', name: 'Voice Channels', position: 1 },
];

/** Starts everything; `prepare(chat, media)` runs before the program starts. */
export async function startDesktopRig({ prepare } = {}) {
  const stops = [];
  const undo = async () => {
    for (const stop of stops.splice(0).reverse()) await stop().catch(() => {});
  };
  try {
    const pulse = await ensurePulse();
    stops.push(() => pulse.stop());
    let playing = playLoop(MICROPHONE_TONE);
    stops.push(() => playing?.stop());
    const microphone = {
      /** Plays raw 48 kHz mono s16le `pcm` into the microphone over and over; null: silence. */
      async feed(pcm) {
        await playing?.stop();
        playing = pcm === null ? null : playLoop(pcm);
      },
    };
    const media = await startMediaServer();
    stops.push(() => media.stop());
    const keys = makeKeys();
    const session = await startServerSession(keys, {
      seed: {
        groups: GROUPS,
        channels: CHANNELS,
        members: [
          { publicKey: keys.publicKey, username: USER, encryptionPublicKey: keys.encryptionPublicKey, role: 'owner' },
          // Two members go by the name of the peers' "Nell": whoever of them is in a room, the
          // participant menu and the session must keep her volume under the same key.
          ...[makeKeys(), makeKeys()].map((other) => ({
            publicKey: other.publicKey,
            username: 'Nell',
            encryptionPublicKey: other.encryptionPublicKey,
            role: 'member',
          })),
        ],
      },
      prepare: async (chat) => {
        await useMediaServer(chat, media);
        if (prepare) await prepare(chat, media);
      },
    });
    stops.push(() => stopServerSession(session));
    const { server: chat, app } = session;
    const page = app.session;
    // The session's failures and log lines go to the console; keep them where a test can read them.
    await page.executeScript(`
      window.__voiceErrors = [];
      window.__voiceLogs = [];
      const text = (parts) => parts.map((p) => (p && p.message) || String(p)).join(' ');
      const originalError = console.error.bind(console);
      console.error = (...parts) => {
        window.__voiceErrors.push(text(parts));
        originalError(...parts);
      };
      const originalLog = console.log.bind(console);
      console.log = (...parts) => {
        window.__voiceLogs.push(text(parts));
        originalLog(...parts);
      };`);
    const peers = [];

    const rig = {
      pulse,
      microphone,
      media,
      chat,
      app,
      page,
      keys,
      /** A Node participant in `room` (left again by `stop`, or by the test). */
      async peer(room, identity, mediaServer = media) {
        const peer = await joinPeer(mediaServer, { room, identity });
        peers.push(peer);
        return peer;
      },
      /**
       * Joins the voice channel as a user does (a double press on its row in the channel
       * column); answers the time of the press (ms, `now()`). Does not wait for the connection.
       */
      async pressJoin(channelId) {
        const row = await waitFor(() => page.findElements(`[data-channel-id="${channelId}"]`).then((found) => found[0] ?? null), {
          timeoutMs: 20_000,
          what: `the row of ${channelId}`,
        });
        const pressedAt = now();
        await page.executeScript('arguments[0].click(); arguments[0].click();', [row]);
        return pressedAt;
      },
      /** Joins and waits until the panel says it is connected. */
      async join(channelId, { timeoutMs = 45_000 } = {}) {
        const pressedAt = await rig.pressJoin(channelId);
        await rig.waitConnected(channelId, { timeoutMs });
        return pressedAt;
      },
      /** The bottom panel's visible text. */
      panel: () => page.executeScript(`return document.querySelector('[data-region="bottom-panel"]')?.innerText ?? '';`),
      async waitConnected(channelId, { timeoutMs = 45_000 } = {}) {
        await waitFor(async () => (await rig.panel()).includes(`● Connected · #${channelId}`), {
          timeoutMs,
          what: `connected to ${channelId} (errors: ${JSON.stringify(await rig.errors().catch(() => []))})`,
        });
      },
      /** Presses the panel's button labelled `label` ("Mute", "Deafen", "Share screen" ...) or showing that text. */
      async press(label, { timeoutMs = 15_000 } = {}) {
        await waitFor(
          async () =>
            page.executeScript(
              `const panel = document.querySelector('[data-region="bottom-panel"]');
               const button = [...panel.querySelectorAll('button')].find((b) => b.getAttribute('aria-label') === arguments[0] || b.textContent.trim() === arguments[0]);
               if (!button || button.disabled) return false;
               button.click();
               return true;`,
              [label],
            ),
          { timeoutMs, what: `the enabled button "${label}"` },
        );
      },
      /** Whether the panel's button labelled `label` is there and disabled (null: not there). */
      buttonDisabled: (label) =>
        page.executeScript(
          `const panel = document.querySelector('[data-region="bottom-panel"]');
           const button = [...panel.querySelectorAll('button')].find((b) => b.getAttribute('aria-label') === arguments[0] || b.textContent.trim() === arguments[0]);
           return button ? button.disabled : null;`,
          [label],
        ),
      /** Leaves (the "Leave" button) and waits until the panel is gone. */
      async leave() {
        await rig.press('Leave');
        await waitFor(async () => !(await rig.panel()).includes('VOICE CONNECTED'), { timeoutMs: 20_000, what: 'the voice panel gone' });
      },
      /** The participant rows of the channel column: [{identity, speaking}]. */
      participants: () =>
        page.executeScript(
          `return [...document.querySelectorAll('[data-region="server-sidebar"] [data-participant]')].map((row) => ({
             identity: row.getAttribute('data-participant'),
             speaking: row.getAttribute('data-speaking') === 'true',
           }));`,
        ),
      /**
       * Sets `identity`'s volume in the participant menu (right-click on its row, then the
       * slider) and waits until the page has stored it.
       */
      async setVolume(identity, value) {
        await waitFor(
          async () => {
            const opened = await page.executeScript(
              `const row = document.querySelector('[data-region="server-sidebar"] [data-participant="' + arguments[0] + '"]');
               if (!row) return false;
               row.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 40, clientY: 200 }));
               return true;`,
              [identity],
            );
            if (!opened) return false;
            const slider = await waitFor(() => page.findElements('[role="menu"] input[type="range"]').then((found) => found[0] ?? null), {
              timeoutMs: 5_000,
              what: 'the volume slider',
            });
            await page.executeScript(
              `Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(arguments[0], String(arguments[1]));
               arguments[0].dispatchEvent(new Event('input', { bubbles: true }));`,
              [slider, value],
            );
            const stored = await page.executeScript(`return JSON.parse(localStorage.getItem('vostral-participant-volumes') ?? '{}');`);
            await page.executeScript(`document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));`);
            // A volume of 1 is never stored; any other is (under the person's key).
            return value === 1 ? Object.keys(stored).length === 0 : Object.values(stored).includes(value);
          },
          { timeoutMs: 20_000, what: `${identity}'s volume at ${value}` },
        );
      },
      /** What the session logged as errors since the rig started. */
      errors: () => page.executeScript('return window.__voiceErrors ?? [];'),
      /** What the session logged (not as errors) since the rig started. */
      logs: () => page.executeScript('return window.__voiceLogs ?? [];'),
      /** Runs `body` in the page with the test hooks (see inPage); throws on failure. */
      async inPage(body, args = []) {
        const [status, value] = await inPage(page, body, args);
        if (status !== 'ok') throw new Error(`in the page: ${value}`);
        return value;
      },
      async stop() {
        for (const peer of peers.splice(0)) await peer.leave().catch(() => {});
        await undo();
        await disposePeers().catch(() => {});
      },
    };
    return rig;
  } catch (error) {
    await undo();
    throw error;
  }
}

/** Points the chat server's voice tokens at `media` (for everyone). */
export function useMediaServer(chat, media) {
  return chat.control('POST', '/voice/media', { livekitUrl: media.url, apiKey: media.apiKey, apiSecret: media.apiSecret });
}
