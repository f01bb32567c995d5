// Screen sharing in Chromium against a real media server: the other side sees the share start
// and stop.
// Vite serves the test page from web/ and allows one development server per project.
// lanes: exclusive vite-dev-server
import assert from 'node:assert/strict';
import { after, afterEach, before, test } from 'node:test';
import { waitFor } from '../e2e/lib/webdriver.mjs';
import { harness } from './lib/browser.mjs';
import { startVoiceRig } from './lib/voiceRig.mjs';

let rig;
before(async () => {
  rig = await startVoiceRig();
}, { timeout: 40 * 60_000 });
after(() => rig?.stop());
afterEach(() => rig?.closePages());

test('a shared screen is seen by the other participant and gone when stopped', { timeout: 180_000 }, async () => {
  const [ann, bob] = await rig.members('ann', 'bob');
  const annPage = await rig.page();
  const bobPage = await rig.page();
  await rig.join(annPage, ann, { channelId: 'room-1' });
  await rig.join(bobPage, bob, { channelId: 'room-1' });

  await harness(annPage, 'return h.startScreenShare()');
  const sharing = await rig.state(annPage);
  assert.deepEqual(sharing.errors, []);
  assert.equal(sharing.view.sharing, true);
  assert.equal(sharing.sounds.at(-1), 'screenShareStart');
  await waitFor(async () => (await rig.state(bobPage)).remoteScreenShares.join() === 'ann', {
    timeoutMs: 20_000,
    what: "ann's share at bob",
  });
  // The share's video really arrives: frames of the capture play at bob.
  await waitFor(
    () =>
      harness(
        bobPage,
        `const v = document.createElement('video');
         v.muted = true;
         v.srcObject = (await import('/voice/session/voiceRoomState.ts')).getVoiceRoomState().remoteScreenShares.get('ann');
         await v.play();
         await new Promise((r) => setTimeout(r, 300));
         return v.videoWidth > 0;`,
      ),
    { timeoutMs: 20_000, what: 'share frames at bob' },
  );
  assert.ok((await rig.state(bobPage)).sounds.includes('screenShareStart'));

  await harness(annPage, 'return h.stopScreenShare()');
  assert.equal((await rig.state(annPage)).view.sharing, false);
  await waitFor(async () => (await rig.state(bobPage)).remoteScreenShares.length === 0, {
    timeoutMs: 20_000,
    what: 'the share gone at bob',
  });
  assert.ok((await rig.state(bobPage)).sounds.includes('screenShareStop'));
});

test('the channel view shows a still of the share, and the share live when pressed', { timeout: 180_000 }, async () => {
  const [ann, bob] = await rig.members('ann-v', 'bob-v');
  const annPage = await rig.page();
  const bobPage = await rig.page();
  await rig.join(annPage, ann, { channelId: 'room-2' });
  await rig.join(bobPage, bob, { channelId: 'room-2' });
  await harness(bobPage, 'h.showChannelView(args[0], args[1], args[2])', 'room-2', [ann.name, bob.name], rig.chat.url);
  await harness(annPage, 'return h.startScreenShare()');
  // The thumbnail's first still comes from the live video 800 ms after the share arrives, or as
  // soon as its first frame comes when that is later.
  await waitFor(
    () => bobPage.executeScript(`const img = document.querySelector('[data-share-tile="ann-v"] img'); return !!img && img.src.startsWith('data:image/jpeg');`),
    { timeoutMs: 20_000, what: 'the share still at bob' },
  );
  assert.equal(await bobPage.executeScript(`return document.querySelector('[data-share-tile="ann-v"]').title;`), 'Click to view fullscreen');
  await bobPage.executeScript(`document.querySelector('[data-share-tile="ann-v"]').click();`);
  await waitFor(
    () => bobPage.executeScript(`const v = document.querySelector('[data-share-viewer] video'); return !!v && v.videoWidth > 0;`),
    { timeoutMs: 20_000, what: 'the share playing large at bob' },
  );
  assert.match(await bobPage.executeScript('return document.body.innerText;'), /ann-v is sharing their screen/);
  // The sharer stops: the viewer closes by itself.
  await harness(annPage, 'return h.stopScreenShare()');
  await waitFor(() => bobPage.executeScript(`return document.querySelector('[data-share-viewer]') === null;`), {
    timeoutMs: 20_000,
    what: 'the viewer closed',
  });
});
