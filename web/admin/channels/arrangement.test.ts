import { describe, expect, it } from 'vitest';
import { arrangementBody, buildArrangement, insertionIndex, moveChannel, moveGroup, structureSignature, type Arrangement } from './arrangement';

const GROUPS = [
  { id: 'g2', name: 'Voice', position: 1 },
  { id: 'g1', name: 'Text', position: 0 },
  { id: 'g3', name: 'Empty', position: 2 },
];
const CHANNELS = [
  { id: 'random', groupId: 'g1', position: 1 },
  { id: 'general', groupId: 'g1', position: 0 },
  { id: 'lounge', groupId: 'g2', position: 0 },
  { id: 'loose', groupId: null, position: 0 },
  { id: 'orphan', groupId: 'gone', position: 1 },
];

const start = (): Arrangement => buildArrangement(GROUPS, CHANNELS);

describe('buildArrangement and the saved body', () => {
  it('orders groups and channels by position and keeps every other channel aside', () => {
    expect(start()).toEqual({
      groups: [
        { id: 'g1', name: 'Text', channelIds: ['general', 'random'] },
        { id: 'g2', name: 'Voice', channelIds: ['lounge'] },
        { id: 'g3', name: 'Empty', channelIds: [] },
      ],
      ungroupedChannelIds: ['loose', 'orphan'],
    });
  });

  it.each([
    ['as loaded', (a: Arrangement) => a],
    ['after moving a group', (a: Arrangement) => moveGroup(a, 'g3', 'g1')],
    ['after moving a channel into an empty group', (a: Arrangement) => moveChannel(a, 'random', 'g3', 0)],
  ])('names every channel exactly once %s', (_name, change) => {
    const body = arrangementBody(change(start()));
    const named = [...body.groups.flatMap((g) => g.channelIds), ...body.ungroupedChannelIds].sort();
    expect(named).toEqual(CHANNELS.map((c) => c.id).sort());
    expect(body.groups.map((g) => g.id).sort()).toEqual(['g1', 'g2', 'g3']);
  });
});

describe('the group drag', () => {
  it.each([
    ['down to the last place', 'g1', 'g3', ['g2', 'g3', 'g1']],
    ['up to the first place', 'g3', 'g1', ['g3', 'g1', 'g2']],
    ['onto itself: nothing', 'g2', 'g2', ['g1', 'g2', 'g3']],
    ['an unknown group: nothing', 'gx', 'g1', ['g1', 'g2', 'g3']],
  ])('%s', (_name, dragged, target, order) => {
    expect(moveGroup(start(), dragged, target).groups.map((g) => g.id)).toEqual(order);
  });

  it('answers the same value when nothing moves', () => {
    const a = start();
    expect(moveGroup(a, 'g2', 'g2')).toBe(a);
  });
});

describe('the channel drag', () => {
  const rows = [
    { id: 'general', middle: 110 },
    { id: 'random', middle: 140 },
  ];
  it.each([
    ['above the first middle', 'lounge', 100, 0],
    ['between the middles', 'lounge', 120, 1],
    ['below every middle', 'lounge', 200, 2],
    ['the dragged row is not counted', 'general', 130, 0],
  ])('insertion index %s', (_name, dragged, y, index) => {
    expect(insertionIndex(rows, dragged, y)).toBe(index);
  });

  it.each([
    ['into an empty group: its only channel', 'random', 'g3', 0, { g1: ['general'], g2: ['lounge'], g3: ['random'] }],
    ['into another group at an index', 'lounge', 'g1', 1, { g1: ['general', 'lounge', 'random'], g2: [], g3: [] }],
    ['within its group', 'general', 'g1', 1, { g1: ['random', 'general'], g2: ['lounge'], g3: [] }],
    ['an index past the end is clamped', 'general', 'g2', 9, { g1: ['random'], g2: ['lounge', 'general'], g3: [] }],
  ])('%s', (_name, channel, target, index, expected) => {
    const moved = moveChannel(start(), channel, target, index);
    expect(Object.fromEntries(moved.groups.map((g) => [g.id, g.channelIds]))).toEqual(expected);
    expect(moved.ungroupedChannelIds).toEqual(['loose', 'orphan']);
  });

  it.each([
    ['back where it was', 'general', 'g1', 0],
    ['an ungrouped channel', 'loose', 'g1', 0],
    ['into an unknown group', 'general', 'gx', 0],
  ])('changes nothing when dropped %s', (_name, channel, target, index) => {
    const a = start();
    expect(moveChannel(a, channel, target, index)).toBe(a);
  });
});

describe('structureSignature', () => {
  it.each([
    ['positions change', [{ id: 'a', groupId: 'g1' }], [{ id: 'a', groupId: 'g1' }], true],
    ['the order of the list changes', [{ id: 'a' }, { id: 'b' }], [{ id: 'b' }, { id: 'a' }], true],
    ['a channel is added', [{ id: 'a' }], [{ id: 'a' }, { id: 'b' }], false],
    ['a channel moves to another group', [{ id: 'a', groupId: 'g1' }], [{ id: 'a', groupId: 'g2' }], false],
  ])('is %#: the same when only %s', (_name, before, after, same) => {
    expect(structureSignature([{ id: 'g1' }], before) === structureSignature([{ id: 'g1' }], after)).toBe(same);
  });
});
