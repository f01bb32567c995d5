// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import type { Channel } from '../model';
import {
  activeChannelRecord,
  connectedVoiceChannelId,
  initialChannelSelection,
  nextChannelSelection,
  NO_CHANNEL,
  requestChannel,
  voiceChannelVanished,
  type ChannelSelection,
} from './activeChannel';

const A = 'https://a.example';
const B = 'https://b.example';

function ch(id: string, type: Channel['type'] = 'text'): Channel {
  return { id, name: id, type, groupId: 'g', position: 0 };
}
const list = [ch('1'), ch('2'), ch('v', 'voice')];

function sel(trackedServer: string | null, selectedChannelId: string | null, requested: ChannelSelection['requested'] = null): ChannelSelection {
  return { trackedServer, selectedChannelId, requested };
}

describe('nextChannelSelection', () => {
  it.each([
    { name: 'server change selects the first channel', from: sel(A, '2'), server: B, channels: list, expected: sel(B, '1') },
    { name: 'server change to an empty list selects none', from: sel(A, '2'), server: B, channels: [], expected: sel(B, null) },
    { name: 'no server clears the selection', from: sel(A, '2'), server: null, channels: [], expected: sel(null, null) },
    { name: 'first channel once the list arrives', from: sel(A, null), server: A, channels: list, expected: sel(A, '1') },
    { name: 'a vanished channel falls back to the first', from: sel(A, 'gone'), server: A, channels: list, expected: sel(A, '1') },
    { name: 'an empty list keeps the selection', from: sel(A, 'gone'), server: A, channels: [], expected: sel(A, 'gone') },
    { name: 'a requested channel wins on arrival at its server', from: sel(A, '1', { server: B, channelId: '2' }), server: B, channels: list, expected: sel(B, '2') },
    { name: 'a request for another server is dropped', from: sel(A, '1', { server: B, channelId: '2' }), server: 'https://c.example', channels: list, expected: sel('https://c.example', '1') },
  ])('$name', ({ from, server, channels, expected }) => {
    expect(nextChannelSelection(from, server, channels)).toEqual(expected);
  });

  it('returns the same object when nothing changes', () => {
    const stable = sel(A, '2');
    expect(nextChannelSelection(stable, A, list)).toBe(stable);
  });

  it('starts with the first channel of the active server', () => {
    expect(initialChannelSelection(A, list)).toEqual(sel(A, '1'));
    expect(initialChannelSelection(null, [])).toEqual(sel(null, null));
  });
});

describe('requestChannel', () => {
  it('selects at once on the tracked server', () => {
    expect(requestChannel(sel(A, '1'), A, '2')).toEqual(sel(A, '2'));
  });

  it('holds the request for another server', () => {
    expect(requestChannel(sel(A, '1'), B, '2')).toEqual(sel(A, '1', { server: B, channelId: '2' }));
  });
});

describe('activeChannelRecord', () => {
  it('is the selected record, or a record without an id', () => {
    expect(activeChannelRecord(list, '2')).toBe(list[1]);
    expect(activeChannelRecord(list, 'gone')).toBe(NO_CHANNEL);
    expect(activeChannelRecord(list, null).id).toBeUndefined();
  });
});

describe('voice connection', () => {
  it.each([
    { name: 'connected channel on the active server', conn: { serverUrl: A, channelId: 'v' }, server: A, expected: 'v' },
    { name: 'connection on another server', conn: { serverUrl: B, channelId: 'v' }, server: A, expected: null },
    { name: 'no connection', conn: null, server: A, expected: null },
  ])('$name', ({ conn, server, expected }) => {
    expect(connectedVoiceChannelId(conn, server)).toBe(expected);
  });

  it.each([
    { name: 'channel still listed', conn: { serverUrl: A, channelId: 'v' }, channels: list, expected: false },
    { name: 'channel gone from a loaded list', conn: { serverUrl: A, channelId: 'x' }, channels: list, expected: true },
    { name: 'list not loaded', conn: { serverUrl: A, channelId: 'x' }, channels: [], expected: false },
    { name: 'connection on another server', conn: { serverUrl: B, channelId: 'x' }, channels: list, expected: false },
  ])('vanished: $name', ({ conn, channels, expected }) => {
    expect(voiceChannelVanished(conn, A, channels)).toBe(expected);
  });
});
