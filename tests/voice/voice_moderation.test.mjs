// Voice moderation by the server's owner from the participant menu, in Chromium against a real
// media server: the owner's page draws the channel column's row of another participant with the
// client's own participant menu (the owner's permissions and the members loaded from the chat
// server), the owner right-clicks it and chooses an entry; the chat server records the request
// and the participant's session shows the effect.
//
// The test chat server keeps the moderation flags but does not reach into the media server; what
// a chat server does there on such a request (mute the participant's microphone, take them out of
// the room) the test does itself through the media server's API, right after the chat server
// accepted the request, as that server's side of the work.
// Vite serves the test page from web/ and allows one development server per project.
// lanes: exclusive vite-dev-server
import assert from 'node:assert/strict';
import { after, afterEach, before, test } from 'node:test';
import { RoomServiceClient, TrackSource } from 'livekit-server-sdk';
import { waitFor } from '../e2e/lib/webdriver.mjs';
import { harness } from './lib/browser.mjs';
import { startVoiceRig } from './lib/voiceRig.mjs';

let rig;
before(async () => {
  rig = await startVoiceRig();
}, { timeout: 40 * 60_000 });
after(() => rig?.stop());
afterEach(() => rig?.closePages());

const mediaRooms = () => new RoomServiceClient(rig.media.httpUrl, rig.media.apiKey, rig.media.apiSecret);

/** The owner and another member in `channelId`, each page playing the other. */
async function ownerWith(channelId, name) {
  const [owner, member] = await rig.members(`olive-${channelId}`, name);
  const ownerPage = await rig.page();
  const memberPage = await rig.page();
  for (const [page, person] of [[ownerPage, owner], [memberPage, member]]) {
    const joined = await rig.join(page, person, { channelId });
    assert.equal(joined.view.connected, true, JSON.stringify(joined.errors));
  }
  for (const [page, other] of [[ownerPage, member.name], [memberPage, owner.name]]) {
    await waitFor(async () => (await rig.state(page)).remote.some((r) => r.identity === other), {
      timeoutMs: 20_000,
      what: `${other}'s audio subscribed`,
    });
  }
  const row = await harness(
    ownerPage,
    'return h.showParticipantRow(args[0])',
    { serverUrl: rig.chat.url, sessionToken: owner.sessionToken, viewerKey: owner.publicKey, channelId, identity: member.name },
  );
  return { owner, member, ownerPage, memberPage, row };
}

/** Right-clicks the row as a user would; answers the menu's entries. */
async function openMenu(page, row) {
  await page.executeScript(
    `const row = document.querySelector(arguments[0]);
     const box = row.getBoundingClientRect();
     row.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2, clientX: box.left + 10, clientY: box.top + 5 }));`,
    [row],
  );
  return waitFor(async () => {
    const items = await page.findElements('[role="menu"] [role="menuitem"]');
    return items.length ? Promise.all(items.map((item) => page.getElementText(item))) : null;
  }, { what: 'the participant menu' });
}

/** Presses the menu entry or button with exactly this text. */
async function press(page, css, text) {
  const elements = await page.findElements(css);
  for (const element of elements) {
    if ((await page.getElementText(element)).trim() === text) return page.click(element);
  }
  throw new Error(`no "${text}" among ${css}`);
}

/** The chat server's record of the owner's request to `path`, once it has one. */
async function recorded(cursor, owner, path) {
  return waitFor(async () => {
    const entries = (await rig.chat.log(cursor)).filter(
      (e) => e.kind === 'http' && e.method === 'POST' && e.path === path && e.publicKey === owner.publicKey,
    );
    return entries.length ? entries : null;
  }, { what: `the request to ${path}` });
}

const loudest = async (page, identity) =>
  Math.max(...(await harness(page, 'return h.sampleLevels(args[0], 10, 50)', identity)).map((s) => s.before));

test('the owner server-mutes a participant from the menu, then server-deafens them', { timeout: 180_000 }, async () => {
  const { owner, member, ownerPage, memberPage, row } = await ownerWith('room-7', 'tara');
  await waitFor(async () => (await loudest(ownerPage, member.name)) > 0.01, { timeoutMs: 20_000, what: 'tara heard' });

  const entries = await openMenu(ownerPage, row);
  assert.deepEqual(entries, ['View Profile', 'Kick from Voice', 'Server Mute', 'Server Deafen', 'Ban from Voice', 'Chat Ban', 'Timeout']);
  const cursor = await rig.chat.logCursor();
  await press(ownerPage, '[role="menu"] [role="menuitem"]', 'Server Mute');
  await waitFor(async () => (await ownerPage.findElements('[role="menu"]')).length === 0, { what: 'the menu closed' });
  const [mute] = await recorded(cursor, owner, '/moderation/server-mute');
  assert.deepEqual(mute.body, { targetPublicKey: member.publicKey });

  // The chat server's side on the media server: tara's microphone muted there.
  const rooms = mediaRooms();
  const [participant] = await rooms.listParticipants('room-7').then((list) => list.filter((p) => p.identity === member.name));
  const mic = participant.tracks.find((t) => t.source === TrackSource.MICROPHONE);
  await rooms.mutePublishedTrack('room-7', member.name, mic.sid, true);

  // tara's session follows: the mic is off, the chat server hears she is muted, nobody hears her.
  await waitFor(async () => (await rig.state(memberPage)).view.micOn === false, { timeoutMs: 20_000, what: "tara's mic off" });
  await waitFor(async () => (await rig.chat.control('GET', '/voice')).voiceState['room-7'].mutedIdentities.includes(member.name), {
    what: 'tara reported muted',
  });
  await waitFor(async () => (await loudest(ownerPage, member.name)) < 0.001, { timeoutMs: 20_000, what: 'tara silent for the owner' });
  // Her own choice stays for the next join.
  assert.equal((await rig.state(memberPage)).settings.micEnabled, true);

  // The menu now offers the removal, and still the deafen.
  assert.deepEqual((await openMenu(ownerPage, row)).slice(1, 4), ['Kick from Voice', 'Remove Server Mute', 'Server Deafen']);
  const before = await rig.chat.logCursor();
  await press(ownerPage, '[role="menu"] [role="menuitem"]', 'Server Deafen');
  const [deafen] = await recorded(before, owner, '/moderation/server-deafen');
  assert.deepEqual(deafen.body, { targetPublicKey: member.publicKey });

  // At her next join the room token says so: deafened and muted, and she hears nobody.
  await harness(memberPage, 'return h.leave()');
  const again = await rig.join(memberPage, member, { channelId: 'room-7' });
  assert.deepEqual(
    [again.view.connected, again.view.serverMuted, again.view.serverDeafened, again.view.micOn, again.view.deafened],
    [true, true, true, false, true],
  );
  await waitFor(async () => (await rig.state(memberPage)).remote.some((r) => r.identity === owner.name), {
    timeoutMs: 20_000,
    what: "the owner's audio at tara",
  });
  assert.deepEqual((await rig.state(memberPage)).remote.filter((r) => r.identity === owner.name).map((r) => r.gain), [0]);
  assert.deepEqual((await openMenu(ownerPage, row)).slice(1, 3), ['Kick from Voice', 'Remove Server Deafen']);
});

test('"Kick from Voice": the dialog sends the reason, and the participant is out of the room', { timeout: 180_000 }, async () => {
  const { owner, member, ownerPage, memberPage, row } = await ownerWith('room-8', 'tim');
  await openMenu(ownerPage, row);
  await press(ownerPage, '[role="menu"] [role="menuitem"]', 'Kick from Voice');
  const reason = await waitFor(async () => (await ownerPage.findElements('input[placeholder="Enter a reason…"]'))[0], {
    what: 'the voice kick dialog',
  });
  const text = await ownerPage.executeScript('return document.body.innerText');
  assert.match(text, /Kick tim from Voice/);
  assert.match(text, /Disconnects them from their current voice channel\. They can join again right away — this doesn't ban them\./);
  await ownerPage.sendKeys(reason, '  too loud  ');
  const cursor = await rig.chat.logCursor();
  await press(ownerPage, 'button', 'Kick from Voice');
  const [kick] = await recorded(cursor, owner, '/moderation/voice-kick');
  assert.deepEqual(kick.body, { targetPublicKey: member.publicKey, reason: 'too loud' });
  await waitFor(async () => (await ownerPage.findElements('input[placeholder="Enter a reason…"]')).length === 0, {
    what: 'the dialog closed',
  });

  // The chat server's side on the media server: tim taken out of the room.
  await mediaRooms().removeParticipant('room-8', member.name);
  await waitFor(async () => !(await rig.state(memberPage)).view.connected, { timeoutMs: 20_000, what: 'tim disconnected' });
  const state = await rig.state(memberPage);
  assert.match(state.logs.at(-1), /^\[VoiceRoom\] disconnected, reason: /);
  assert.deepEqual(state.sounds.slice(-1), ['selfLeave']);
  await waitFor(async () => (await rig.state(ownerPage)).sounds.includes('participantLeave'), {
    timeoutMs: 20_000,
    what: "tim's departure at the owner",
  });
  await waitFor(async () => (await rig.chat.control('GET', '/voice')).voiceState['room-8'].participants.join() === owner.name, {
    what: 'the room listed with the owner alone',
  });
});
