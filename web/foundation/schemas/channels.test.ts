import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as v from 'valibot';
import { channelGroupsFromAnswer, channelPatchSchema, channelsFromAnswer } from './channels';

const CHANNEL = { id: 'c1', name: 'general', type: 'text', description: 'hi', groupId: 'g1', position: 0 };

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

describe('channelsFromAnswer', () => {
  it.each([
    { name: 'not a list', answer: { channels: [] }, kept: null },
    { name: 'null', answer: null, kept: null },
    { name: '[null]', answer: [null], kept: [] },
    { name: 'junk elements', answer: [1, 'c1', true, [], [CHANNEL], {}], kept: [] },
    { name: 'a fitting channel', answer: [CHANNEL], kept: [CHANNEL] },
    { name: 'no description, null group', answer: [{ ...CHANNEL, description: undefined, groupId: null }], kept: [{ id: 'c1', name: 'general', type: 'text', groupId: null, position: 0 }] },
    { name: 'an object description is left out', answer: [{ ...CHANNEL, description: { html: '<b>' } }], kept: [{ id: 'c1', name: 'general', type: 'text', groupId: 'g1', position: 0 }] },
    { name: 'a list description is left out', answer: [{ ...CHANNEL, description: ['a'] }], kept: [{ id: 'c1', name: 'general', type: 'text', groupId: 'g1', position: 0 }] },
    { name: 'an object group id is left out', answer: [{ ...CHANNEL, groupId: { id: 'g1' } }], kept: [{ id: 'c1', name: 'general', type: 'text', description: 'hi', position: 0 }] },
    { name: 'an object id drops the channel', answer: [{ ...CHANNEL, id: { id: 'c1' } }], kept: [] },
    { name: 'a number id drops the channel', answer: [{ ...CHANNEL, id: 7 }], kept: [] },
    { name: 'an empty id drops the channel', answer: [{ ...CHANNEL, id: '' }], kept: [] },
    { name: 'a lone surrogate id drops the channel', answer: [{ ...CHANNEL, id: 'a\uD800' }], kept: [] },
    { name: 'a lone surrogate group id is left out', answer: [{ ...CHANNEL, groupId: '\uDC00' }], kept: [{ id: 'c1', name: 'general', type: 'text', description: 'hi', position: 0 }] },
    { name: 'an object name drops the channel', answer: [{ ...CHANNEL, name: { text: 'x' } }], kept: [] },
    { name: 'an unknown type drops the channel', answer: [{ ...CHANNEL, type: 'stage' }], kept: [] },
    { name: 'a text position drops the channel', answer: [{ ...CHANNEL, position: '1' }], kept: [] },
    { name: 'extra fields are kept as sent', answer: [{ ...CHANNEL, topic: { any: 'thing' }, slowMode: 5 }], kept: [{ ...CHANNEL, topic: { any: 'thing' }, slowMode: 5 }] },
    { name: 'junk around a fitting channel', answer: [null, CHANNEL, 'x', { ...CHANNEL, id: 'c2', position: 1 }], kept: [CHANNEL, { ...CHANNEL, id: 'c2', position: 1 }] },
  ])('$name', ({ answer, kept }) => {
    expect(channelsFromAnswer(answer, 'test')).toEqual(kept);
  });

  it('keeps a fitting channel byte for byte, field order included', () => {
    const text = '[{"position":3,"name":"n","id":"c","extra":[1],"type":"voice","groupId":null}]';
    expect(JSON.stringify(channelsFromAnswer(JSON.parse(text), 'test'))).toBe(text);
  });

  it('logs how many were dropped and where, but no values', () => {
    channelsFromAnswer([null, CHANNEL, { ...CHANNEL, id: 'secret\uD800' }], 'GET /channels of https://x');
    expect(console.warn).toHaveBeenCalledTimes(1);
    const line = String(vi.mocked(console.warn).mock.calls[0]![0]);
    expect(line).toContain('Dropped 2 of 3 entries');
    expect(line).toContain('GET /channels of https://x');
    expect(line).not.toContain('secret');
  });

  it('goes through a huge list, keeping what fits', () => {
    const answer = Array.from({ length: 50_000 }, (_, i) => (i % 2 === 0 ? null : { ...CHANNEL, id: `c${i}`, position: i }));
    const kept = channelsFromAnswer(answer, 'test');
    expect(kept).toHaveLength(25_000);
    expect(kept![0]!.id).toBe('c1');
  });
});

describe('channelGroupsFromAnswer', () => {
  it.each([
    { answer: [null], kept: [] },
    { answer: [{ id: 'g', name: 'G', position: 0 }], kept: [{ id: 'g', name: 'G', position: 0 }] },
    { answer: [{ id: 'g', name: 'G' }], kept: [] },
    { answer: [{ id: 'g', name: 5, position: 0 }], kept: [] },
    { answer: [{ id: '\uD800', name: 'G', position: 0 }], kept: [] },
    { answer: [{ id: 'g', name: 'G', position: Number.NaN }], kept: [] },
    { answer: [{ id: 'g', name: 'G', position: 0, collapsed: true }], kept: [{ id: 'g', name: 'G', position: 0, collapsed: true }] },
  ])('$answer', ({ answer, kept }) => {
    expect(channelGroupsFromAnswer(answer, 'test')).toEqual(kept);
  });
});

describe('channelPatchSchema', () => {
  it.each([
    { patch: { id: 'c1', name: 'renamed' }, result: { id: 'c1', name: 'renamed' } },
    { patch: { id: 'c1', description: { x: 1 } }, result: { id: 'c1' } },
    { patch: { id: 'c1', name: 'n', description: 5, position: 'x', type: 'other' }, result: { id: 'c1', name: 'n' } },
    { patch: { id: 'c1', groupId: null }, result: { id: 'c1', groupId: null } },
    { patch: { name: 'no id' }, result: null },
    { patch: { id: 'c\uDBFF' }, result: null },
    { patch: null, result: null },
  ])('$patch', ({ patch, result }) => {
    const parsed = v.safeParse(channelPatchSchema, patch);
    expect(parsed.success ? parsed.output : null).toEqual(result);
  });
});
