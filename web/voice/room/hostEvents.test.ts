// The host's answers and events, read defensively.
import { describe, expect, it } from 'vitest';
import { parseConnectAnswer, parseHostEvent, parseTrackInfo } from './hostEvents';

const track = { sid: 'TR_a', kind: 'audio', source: 'microphone', muted: true };

describe('parseTrackInfo', () => {
  it.each([
    [track, { sid: 'TR_a', kind: 'audio', source: 'microphone', muted: true }],
    [{ sid: 'TR_v', kind: 'video', source: 'screen_share' }, { sid: 'TR_v', kind: 'video', source: 'screen_share', muted: false }],
    [{ sid: 'TR_v', kind: 'video', source: 'hologram', muted: 'yes' }, { sid: 'TR_v', kind: 'video', source: 'unknown', muted: false }],
    [{ sid: '', kind: 'audio' }, null],
    [{ sid: 'TR_x', kind: 'data' }, null],
    [{ kind: 'audio' }, null],
    ['TR_a', null],
    [null, null],
  ])('%j', (value, expected) => {
    expect(parseTrackInfo(value)).toEqual(expected);
  });
});

describe('parseHostEvent', () => {
  it.each<[unknown, unknown]>([
    [{ type: 'participantConnected', identity: 'bob' }, { type: 'participantConnected', identity: 'bob' }],
    [{ type: 'participantDisconnected' }, null],
    [{ type: 'trackSubscribed', identity: 'bob', track }, { type: 'trackSubscribed', identity: 'bob', track: parseTrackInfo(track) }],
    [{ type: 'trackUnsubscribed', identity: 'bob', track: { sid: 'x' } }, null],
    [
      { type: 'trackMuted', identity: 'me', local: true, track },
      { type: 'trackMuted', identity: 'me', local: true, track: parseTrackInfo(track) },
    ],
    [
      { type: 'trackUnmuted', identity: 'bob', track },
      { type: 'trackUnmuted', identity: 'bob', local: false, track: parseTrackInfo(track) },
    ],
    [
      { type: 'connectionQualityChanged', identity: 'me', local: true, quality: 'poor' },
      { type: 'connectionQualityChanged', identity: 'me', local: true, quality: 'poor' },
    ],
    [
      { type: 'connectionQualityChanged', identity: 'me', local: true, quality: 'superb' },
      { type: 'connectionQualityChanged', identity: 'me', local: true, quality: 'unknown' },
    ],
    [{ type: 'activeSpeakers', identities: ['a', 3, 'b'] }, { type: 'activeSpeakers', identities: ['a', 'b'] }],
    [
      { type: 'levels', levels: { TR_a: 0.5, TR_b: 'loud', TR_c: 7, TR_d: -1 } },
      { type: 'levels', levels: new Map([['TR_a', 0.5], ['TR_c', 1], ['TR_d', 0]]) },
    ],
    [{ type: 'levels', levels: [0.5] }, null],
    [{ type: 'reconnecting' }, { type: 'reconnecting' }],
    [{ type: 'reconnected', extra: 1 }, { type: 'reconnected' }],
    [{ type: 'disconnected', reason: 'ROOM_DELETED' }, { type: 'disconnected', reason: 'ROOM_DELETED' }],
    [{ type: 'disconnected' }, { type: 'disconnected', reason: 'unknown' }],
    [{ type: 'dataReceived', payload: 'x' }, null],
    [[{ type: 'participantConnected', identity: 'bob' }], null],
    ['participantConnected', null],
  ])('%j', (value, expected) => {
    expect(parseHostEvent(value)).toEqual(expected);
  });
});

describe('parseConnectAnswer', () => {
  it('keeps the others with their well-formed tracks', () => {
    expect(
      parseConnectAnswer({
        identity: 'me',
        participants: [
          { identity: 'bob', tracks: [track, { sid: 'bad' }] },
          { identity: 'me', tracks: [] },
          { name: 'no identity' },
          { identity: 'eve' },
        ],
      }),
    ).toEqual({
      identity: 'me',
      participants: [
        { identity: 'bob', tracks: [parseTrackInfo(track)] },
        { identity: 'eve', tracks: [] },
      ],
    });
  });

  it.each([null, {}, { identity: 3 }, 'me'])('rejects %j', (value) => {
    expect(() => parseConnectAnswer(value)).toThrow('the room engine gave no room identity');
  });
});
