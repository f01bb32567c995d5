import assert from 'node:assert/strict';
import { after, before, beforeEach, test } from 'node:test';

import { mentionedPublicKeys } from './messages.ts';
import { signedText } from './signatures.ts';
import { makeIdentity, signText, TestServer, type Identity } from './testSupport.ts';

let server: TestServer;
before(async () => {
  server = await TestServer.start();
});
after(() => server.stop());
beforeEach(() => server.control('POST', '/reset'));

const CHANNELS = [
  { id: 'general', name: 'general', type: 'text', position: 0 },
  { id: 'random', name: 'random', type: 'text', position: 1 },
  { id: 'lounge', name: 'Lounge', type: 'voice', position: 2 },
];

/** Seeds the identities as members (the first as owner) with the channels; returns their tokens. */
async function room(...identities: Identity[]): Promise<string[]> {
  const tokens = await server.members(...identities);
  await server.control('POST', '/seed', { channels: CHANNELS });
  return tokens;
}

let tempIds = 1_700_000_000_000;

/** A POST /messages body as the client builds it: payload, userId, senderName and signature. */
function messageBody(identity: Identity, content: string, extra: Record<string, unknown> = {}) {
  const roomId = (extra.roomId as string | undefined) ?? 'general';
  const timestamp = (extra.timestamp as string | undefined) ?? new Date().toISOString();
  return {
    roomId,
    content,
    timestamp,
    tempId: tempIds++,
    replyToId: null,
    userId: identity.publicKey,
    senderName: identity.username,
    signature: signText(identity, signedText.channelMessage(roomId, timestamp, content)),
    ...extra,
  };
}

function post(token: string, body: unknown) {
  return server.api('POST', '/messages', { token, body });
}

async function messagesLog(): Promise<any[]> {
  return (await server.control('GET', '/messages-log')).messages;
}

test('an accepted message is answered with the stored message and announced to every member', async () => {
  const alice = makeIdentity('alice');
  const bob = makeIdentity('bob');
  const [aliceToken, bobToken] = await room(alice, bob);
  const aliceSocket = await server.socket(aliceToken!);
  const bobSocket = await server.socket(bobToken!);
  // Someone with a token but no membership hears nothing.
  const stranger = makeIdentity('stranger');
  const strangerSocket = await server.socket((await server.control('POST', '/tokens/issue', { publicKey: stranger.publicKey })).token);

  const body = messageBody(alice, 'hello there');
  const answer = await post(aliceToken!, body);
  assert.equal(answer.status, 200);
  assert.equal(typeof answer.body.id, 'number');
  assert.deepEqual(answer.body, {
    id: answer.body.id,
    content: 'hello there',
    roomId: 'general',
    senderId: alice.publicKey,
    senderName: 'alice',
    timestamp: body.timestamp,
    type: 'text',
    reactions: [],
  });

  for (const socket of [bobSocket, aliceSocket]) {
    const event = await socket.next('NEW_MESSAGE');
    assert.deepEqual(event, {
      ...answer.body,
      type: 'NEW_MESSAGE',
      channelId: 'general',
      tempId: body.tempId,
      messageType: 'text',
      mentionedPublicKeys: [],
    });
  }
  assert.equal(await strangerSocket.none('NEW_MESSAGE'), true);

  assert.deepEqual(await messagesLog(), [
    { id: answer.body.id, roomId: 'general', senderId: alice.publicKey, content: 'hello there', tempId: body.tempId, timestamp: body.timestamp },
  ]);
  for (const socket of [aliceSocket, bobSocket, strangerSocket]) socket.close();
});

test('a signature over another composition of the text is refused and nothing is stored', async () => {
  const alice = makeIdentity('alice');
  const bob = makeIdentity('bob');
  const [aliceToken, bobToken] = await room(alice, bob);
  const bobSocket = await server.socket(bobToken!);
  const timestamp = new Date().toISOString();
  const content = 'signed wrongly';
  const wrongTexts = [
    content, // the content alone
    `general:${content}`, // without the timestamp
    `${timestamp}:general:${content}`, // another order
    `general:${Date.parse(timestamp)}:${content}`, // the time as milliseconds
    `general:${timestamp.replace(/\.\d{3}Z$/, 'Z')}:${content}`, // the time without milliseconds
    `general|${timestamp}|${content}`, // another separator
  ];
  for (const text of wrongTexts) {
    const answer = await post(aliceToken!, messageBody(alice, content, { timestamp, signature: signText(alice, text) }));
    assert.equal(answer.status, 400, `signed over ${JSON.stringify(text)}`);
    assert.equal(answer.body.error, 'Invalid signature');
  }
  // A timestamp that is not in toISOString form is refused even when the signature covers it.
  const loose = timestamp.replace('Z', '+00:00');
  const looseAnswer = await post(aliceToken!, messageBody(alice, content, { timestamp: loose }));
  assert.equal(looseAnswer.status, 400);
  // A signature over the right text, but written in standard Base64 with padding, is refused too.
  const good = messageBody(alice, content);
  const padded = Buffer.from(good.signature, 'base64url').toString('base64');
  assert.equal((await post(aliceToken!, { ...good, signature: padded })).status, 400);

  assert.deepEqual(await messagesLog(), []);
  assert.equal(await bobSocket.none('NEW_MESSAGE'), true);
  bobSocket.close();
});

test('userId must be the key of the session token', async () => {
  const alice = makeIdentity('alice');
  const bob = makeIdentity('bob');
  const [aliceToken] = await room(alice, bob);
  // Signed correctly by bob, but posted with alice's token.
  const answer = await post(aliceToken!, messageBody(bob, 'not mine'));
  assert.equal(answer.status, 403);
  assert.equal(typeof answer.body.error, 'string');
  // Alice's signature with bob's key as userId.
  const mixed = { ...messageBody(alice, 'mixed'), userId: bob.publicKey };
  assert.equal((await post(aliceToken!, mixed)).status, 403);
  // No userId at all.
  const { userId: _omitted, ...withoutUser } = messageBody(alice, 'anonymous');
  assert.equal((await post(aliceToken!, withoutUser)).status, 400);
  assert.equal((await post('', messageBody(alice, 'no token'))).status, 401);
  assert.deepEqual(await messagesLog(), []);
});

test('the channel must be a text channel the sender may write in', async () => {
  const alice = makeIdentity('alice');
  const bob = makeIdentity('bob');
  const [aliceToken, bobToken] = await room(alice, bob);
  assert.equal((await post(aliceToken!, messageBody(alice, 'x', { roomId: 'nowhere' }))).status, 404);
  assert.equal((await post(aliceToken!, messageBody(alice, 'x', { roomId: 'lounge' }))).status, 400);

  await server.control('POST', '/seed', { members: [{ publicKey: bob.publicKey, chatBanned: true }] });
  assert.equal((await post(bobToken!, messageBody(bob, 'x'))).status, 403);
  const future = new Date(Date.now() + 60_000).toISOString();
  await server.control('POST', '/seed', { members: [{ publicKey: bob.publicKey, chatBanned: false, timedOut: true, timeoutUntil: future }] });
  assert.equal((await post(bobToken!, messageBody(bob, 'x'))).status, 403);
  const past = new Date(Date.now() - 60_000).toISOString();
  await server.control('POST', '/seed', { members: [{ publicKey: bob.publicKey, timedOut: true, timeoutUntil: past }] });
  assert.equal((await post(bobToken!, messageBody(bob, 'a timeout that ran out'))).status, 200);

  const stranger = makeIdentity('stranger');
  const { token } = await server.control('POST', '/tokens/issue', { publicKey: stranger.publicKey });
  assert.equal((await post(token, messageBody(stranger, 'x'))).status, 403);

  await server.control('POST', '/seed', { settings: { maxMessageChars: 10 } });
  assert.equal((await post(aliceToken!, messageBody(alice, 'x'.repeat(11)))).status, 413);
  assert.equal((await post(aliceToken!, messageBody(alice, '   '))).status, 400);
  assert.equal((await messagesLog()).length, 1);
});

test('a GIF reply carries the GIF fields, the message type and the replied-to message', async () => {
  const alice = makeIdentity('alice');
  const bob = makeIdentity('bob');
  const [aliceToken, bobToken] = await room(alice, bob);
  const bobSocket = await server.socket(bobToken!);
  const first = await post(aliceToken!, messageBody(alice, 'look at this'));
  const gif = {
    type: 'gif',
    gifUrl: 'https://media.example.test/cat-small.gif',
    gifFullUrl: 'https://media.example.test/cat.gif',
    gifWidth: 220,
    gifHeight: 124,
    gifAltText: 'a cat',
  };
  const body = messageBody(bob, 'a cat', { ...gif, replyToId: first.body.id });
  const answer = await post(bobToken!, body);
  assert.equal(answer.status, 200);
  assert.deepEqual(answer.body, {
    id: answer.body.id,
    content: 'a cat',
    roomId: 'general',
    senderId: bob.publicKey,
    senderName: 'bob',
    timestamp: body.timestamp,
    ...gif,
    replyToId: first.body.id,
    replyTo: { id: first.body.id, senderId: alice.publicKey, content: 'look at this', type: 'text' },
    reactions: [],
  });
  await bobSocket.next('NEW_MESSAGE');
  const event = await bobSocket.next('NEW_MESSAGE');
  assert.equal(event.messageType, 'gif');
  assert.equal(event.type, 'NEW_MESSAGE');
  assert.equal(event.gifFullUrl, gif.gifFullUrl);
  assert.deepEqual(event.replyTo, answer.body.replyTo);

  const missing = messageBody(bob, 'GIF', { type: 'gif', gifUrl: gif.gifUrl });
  assert.equal((await post(bobToken!, missing)).status, 400);
  assert.equal((await post(bobToken!, messageBody(bob, 'x', { type: 'sticker' }))).status, 400);
  assert.equal((await post(bobToken!, messageBody(bob, 'x', { replyToId: '1' }))).status, 400);
  bobSocket.close();
});

test('NEW_MESSAGE lists every key mentioned with "@", once each', async () => {
  const alice = makeIdentity('alice');
  const bob = makeIdentity('bob');
  const carol = makeIdentity('carol');
  const [aliceToken, bobToken] = await room(alice, bob, carol);
  const bobSocket = await server.socket(bobToken!);
  const content = `hi @${bob.publicKey}, @${carol.publicKey} and again @${bob.publicKey}! not @${bob.publicKey}x nor @everyone`;
  assert.equal((await post(aliceToken!, messageBody(alice, content))).status, 200);
  const event = await bobSocket.next('NEW_MESSAGE');
  assert.deepEqual(event.mentionedPublicKeys, [bob.publicKey, carol.publicKey]);
  bobSocket.close();

  const key = bob.publicKey;
  assert.deepEqual(mentionedPublicKeys(`@${key}`), [key]);
  assert.deepEqual(mentionedPublicKeys(`(@${key})`), [key]);
  assert.deepEqual(mentionedPublicKeys(`${key}`), []);
  assert.deepEqual(mentionedPublicKeys(`@${key.slice(0, 42)}`), []);
  assert.deepEqual(mentionedPublicKeys(`@${key}A`), []);
});

test('the same message posted twice is stored twice (no duplicate detection)', async () => {
  const alice = makeIdentity('alice');
  const [aliceToken] = await room(alice);
  const body = messageBody(alice, 'twice');
  const first = await post(aliceToken!, body);
  const second = await post(aliceToken!, body);
  assert.notEqual(first.body.id, second.body.id);
  const log = await messagesLog();
  assert.deepEqual(
    log.map((m) => m.tempId),
    [body.tempId, body.tempId],
  );
});

async function seedHistory(sender: Identity, count: number, channelId = 'general') {
  const start = Date.parse('2026-01-01T00:00:00.000Z');
  const messages = Array.from({ length: count }, (_, i) => ({
    roomId: channelId,
    senderId: sender.publicKey,
    content: `message ${i}`,
    timestamp: new Date(start + i * 1000).toISOString(),
  }));
  return (await server.control('POST', '/seed', { messages })).messageIds as number[];
}

function history(token: string, query: string) {
  return server.api('GET', `/chat-history?${query}`, { token });
}

test('history: the newest page oldest first, then pages before and since a time', async () => {
  const alice = makeIdentity('alice');
  const [token] = await room(alice);
  await seedHistory(alice, 250);
  await seedHistory(alice, 3, 'random');

  const newest = await history(token!, 'channel=general');
  assert.equal(newest.status, 200);
  assert.equal(newest.body.length, 100);
  assert.equal(newest.body[0].content, 'message 150');
  assert.equal(newest.body[99].content, 'message 249');
  assert.ok(newest.body.every((m: { roomId: string }) => m.roomId === 'general'));

  const before = await history(token!, `channel=general&before=${encodeURIComponent(newest.body[0].timestamp)}`);
  assert.equal(before.body.length, 100);
  assert.equal(before.body[0].content, 'message 50');
  assert.equal(before.body[99].content, 'message 149');
  const oldest = await history(token!, `channel=general&before=${encodeURIComponent(before.body[0].timestamp)}`);
  assert.deepEqual(
    [oldest.body.length, oldest.body[0].content, oldest.body.at(-1).content],
    [50, 'message 0', 'message 49'],
  );

  const since = await history(token!, `channel=general&since=${encodeURIComponent(oldest.body[9].timestamp)}`);
  assert.equal(since.body.length, 100);
  assert.equal(since.body[0].content, 'message 10');
  const tail = await history(token!, `channel=general&since=${encodeURIComponent(newest.body[97].timestamp)}`);
  assert.deepEqual(tail.body.map((m: { content: string }) => m.content), ['message 248', 'message 249']);
  const nothing = await history(token!, `channel=general&since=${encodeURIComponent(newest.body[99].timestamp)}`);
  assert.deepEqual(nothing.body, []);

  // With the boundary switch on, the message at the cursor's time comes again.
  await server.control('POST', '/seed', { settings: { chatHistoryInclusive: true, chatHistoryPageSize: 5 } });
  const inclusive = await history(token!, `channel=general&since=${encodeURIComponent(newest.body[97].timestamp)}`);
  assert.deepEqual(inclusive.body.map((m: { content: string }) => m.content), ['message 247', 'message 248', 'message 249']);
  const small = await history(token!, 'channel=general');
  assert.deepEqual(small.body.map((m: { content: string }) => m.content), ['message 245', 'message 246', 'message 247', 'message 248', 'message 249']);
});

test('history: a stretch around a message id', async () => {
  const alice = makeIdentity('alice');
  const [token] = await room(alice);
  const ids = await seedHistory(alice, 120);
  await server.control('POST', '/seed', { settings: { chatHistoryAroundSize: 3 } });
  const around = await history(token!, `channel=general&around=${ids[60]}`);
  assert.deepEqual(around.body.map((m: { id: number }) => m.id), ids.slice(57, 64));
  const atStart = await history(token!, `channel=general&around=${ids[1]}`);
  assert.deepEqual(atStart.body.map((m: { id: number }) => m.id), ids.slice(0, 5));
  assert.equal((await history(token!, 'channel=general&around=999999')).status, 404);
  assert.equal((await history(token!, `channel=random&around=${ids[60]}`)).status, 404);
});

test('history: refusals for bad queries, other channels and strangers', async () => {
  const alice = makeIdentity('alice');
  const [token] = await room(alice);
  assert.equal((await history(token!, '')).status, 400);
  assert.equal((await history(token!, 'channel=nowhere')).status, 404);
  assert.equal((await history(token!, 'channel=lounge')).status, 400);
  assert.equal((await history(token!, 'channel=general&since=yesterday')).status, 400);
  assert.equal((await history(token!, 'channel=general&around=abc')).status, 400);
  const both = `channel=general&since=${encodeURIComponent(new Date().toISOString())}&before=${encodeURIComponent(new Date().toISOString())}`;
  assert.equal((await history(token!, both)).status, 400);
  assert.equal((await server.api('GET', '/chat-history?channel=general')).status, 401);
  const stranger = makeIdentity('stranger');
  const { token: strangerToken } = await server.control('POST', '/tokens/issue', { publicKey: stranger.publicKey });
  assert.equal((await history(strangerToken, 'channel=general')).status, 403);
});

test('posted messages appear in history in the form of the POST answer', async () => {
  const alice = makeIdentity('alice');
  const [token] = await room(alice);
  const first = await post(token!, messageBody(alice, 'one'));
  const second = await post(token!, messageBody(alice, 'two', { replyToId: first.body.id }));
  const { body } = await history(token!, 'channel=general');
  assert.deepEqual(body, [first.body, second.body]);
  assert.deepEqual(await history(token!, 'channel=random').then((a) => a.body), []);
});

test('drop "after-commit": the message is stored and announced, the sender gets no answer', async () => {
  const alice = makeIdentity('alice');
  const bob = makeIdentity('bob');
  const [aliceToken, bobToken] = await room(alice, bob);
  const bobSocket = await server.socket(bobToken!);
  await server.control('POST', '/script', { method: 'POST', path: '/messages', drop: 'after-commit' });
  const body = messageBody(alice, 'did it arrive?');
  await assert.rejects(post(aliceToken!, body));

  const event = await bobSocket.next('NEW_MESSAGE');
  assert.equal(event.tempId, body.tempId);
  assert.equal(event.content, 'did it arrive?');
  const log = await messagesLog();
  assert.equal(log.length, 1);
  assert.deepEqual(log[0], { id: event.id, roomId: 'general', senderId: alice.publicKey, content: 'did it arrive?', tempId: body.tempId, timestamp: body.timestamp });
  const { entries } = await server.control('GET', '/log');
  const entry = entries.find((e: { path: string }) => e.path === '/messages');
  assert.equal(entry.dropped, 'after-commit');
  assert.equal(entry.status, null);
  assert.deepEqual(entry.body, body);

  // The rule was used up: the next post is answered normally.
  assert.equal((await post(aliceToken!, messageBody(alice, 'again'))).status, 200);
  bobSocket.close();
});

test('scripted failures with Retry-After store nothing; a delay only holds the answer back', async () => {
  const alice = makeIdentity('alice');
  const bob = makeIdentity('bob');
  const [aliceToken, bobToken] = await room(alice, bob);
  const bobSocket = await server.socket(bobToken!);
  for (const status of [408, 429, 500, 403]) {
    await server.control('POST', '/script', {
      method: 'POST',
      path: '/messages',
      status,
      body: { error: `scripted ${status}` },
      headers: { 'Retry-After': '2' },
    });
    const answer = await post(aliceToken!, messageBody(alice, `attempt ${status}`));
    assert.equal(answer.status, status);
    assert.equal(answer.headers.get('retry-after'), '2');
    assert.deepEqual(answer.body, { error: `scripted ${status}` });
  }
  assert.deepEqual(await messagesLog(), []);
  assert.equal(await bobSocket.none('NEW_MESSAGE'), true);

  await server.control('POST', '/script', { method: 'POST', path: '/messages', delayMs: 300 });
  const started = Date.now();
  const delayed = await post(aliceToken!, messageBody(alice, 'slow'));
  assert.equal(delayed.status, 200);
  assert.ok(Date.now() - started >= 280, `answered after ${Date.now() - started} ms`);
  assert.equal((await bobSocket.next('NEW_MESSAGE')).content, 'slow');
  assert.equal((await messagesLog()).length, 1);
  bobSocket.close();
});

test('the echo comes after the answer by default, or before it when asked', async () => {
  const alice = makeIdentity('alice');
  const [token] = await room(alice);
  const socket = await server.socket(token!);
  await server.control('POST', '/seed', { settings: { echoGapMs: 300 } });
  assert.equal((await post(token!, messageBody(alice, 'answer first'))).status, 200);
  assert.equal(socket.received.some((m) => m.type === 'NEW_MESSAGE'), false, 'no echo yet when the answer arrives');
  assert.equal((await socket.next('NEW_MESSAGE', 2000)).content, 'answer first');

  await server.control('POST', '/seed', { settings: { echoBeforeAnswer: true } });
  assert.equal((await post(token!, messageBody(alice, 'echo first'))).status, 200);
  assert.equal(socket.received.some((m) => m.type === 'NEW_MESSAGE' && m.content === 'echo first'), true);
  socket.close();
});

test('with server timestamps a message takes the server clock time', async () => {
  const alice = makeIdentity('alice');
  const [token] = await room(alice);
  await server.control('POST', '/seed', { settings: { messageTimestamps: 'server' } });
  await server.control('POST', '/clock', { offsetMs: -90_000 });
  const body = messageBody(alice, 'when?');
  const answer = await post(token!, body);
  assert.equal(answer.status, 200);
  const lag = Date.parse(body.timestamp) - Date.parse(answer.body.timestamp);
  assert.ok(lag >= 89_000 && lag <= 95_000, `server time ${lag} ms earlier`);
});

test('seeded messages show in history but not in the log of accepted messages', async () => {
  const alice = makeIdentity('alice');
  const [token] = await room(alice);
  const { messageIds } = await server.control('POST', '/seed', {
    messages: [
      { roomId: 'general', senderId: alice.publicKey, content: 'seeded', timestamp: '2026-01-01T00:00:00.000Z' },
      {
        channelId: 'general',
        senderId: 'SERVER',
        senderName: 'Server',
        content: 'deleted GIF',
        timestamp: '2026-01-01T00:00:01.000Z',
        type: 'gif',
        gifUrl: 'https://media.example.test/a.gif',
        gifFullUrl: 'https://media.example.test/a-full.gif',
        gifWidth: 10,
        gifHeight: 10,
        gifAltText: '',
        deletedAt: '2026-01-01T00:01:00.000Z',
        reactions: [{ emoji: '👍', users: [alice.publicKey] }],
      },
    ],
  });
  const { body } = await history(token!, 'channel=general');
  assert.deepEqual(body.map((m: { id: number }) => m.id), messageIds);
  assert.equal(body[0].senderName, 'alice');
  assert.equal(body[1].deletedAt, '2026-01-01T00:01:00.000Z');
  assert.deepEqual(body[1].reactions, [{ emoji: '👍', count: 1, users: [alice.publicKey] }]);
  assert.deepEqual(await messagesLog(), []);
});
