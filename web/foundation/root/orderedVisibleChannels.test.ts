import { describe, expect, it } from 'vitest';
import type { Channel, ChannelGroup } from '../model';
import { orderedVisibleChannels } from './orderedVisibleChannels';

function channel(id: string, groupId: string | null, position: number, type: Channel['type'] = 'text'): Channel {
  return { id, name: id, type, groupId, position };
}

const groups: ChannelGroup[] = [
  { id: 'g2', name: 'Two', position: 2 },
  { id: 'g0', name: 'Zero', position: 0 },
  { id: 'g1', name: 'One', position: 1 },
];

const channels: Channel[] = [
  channel('b', 'g0', 1),
  channel('a', 'g0', 0),
  channel('v', 'g1', 0, 'voice'),
  channel('c', 'g1', 1),
  channel('d', 'g2', 0),
  channel('orphan', 'gone', 0),
  channel('loose', null, 0),
  channel('b2', 'g0', 1),
];

const none = () => false;

describe('orderedVisibleChannels', () => {
  it.each([
    { name: 'groups and channels by position, stable on ties', collapsed: [], hide: false, muted: [], active: null, expected: ['a', 'b', 'b2', 'v', 'c', 'd'] },
    { name: 'collapsed group skipped', collapsed: ['g1'], hide: false, muted: [], active: null, expected: ['a', 'b', 'b2', 'd'] },
    { name: 'muted kept while not hidden', collapsed: [], hide: false, muted: ['b'], active: null, expected: ['a', 'b', 'b2', 'v', 'c', 'd'] },
    { name: 'muted hidden', collapsed: [], hide: true, muted: ['b', 'd'], active: null, expected: ['a', 'b2', 'v', 'c'] },
    { name: 'muted active channel stays', collapsed: [], hide: true, muted: ['b', 'd'], active: 'd', expected: ['a', 'b2', 'v', 'c', 'd'] },
  ])('$name', ({ collapsed, hide, muted, active, expected }) => {
    const isMuted = (id: string) => (muted as readonly string[]).includes(id);
    const ids = orderedVisibleChannels(channels, groups, collapsed, hide, isMuted, active).map((c) => c.id);
    expect(ids).toEqual(expected);
  });

  it('lists nothing without groups', () => {
    expect(orderedVisibleChannels(channels, [], [], false, none, null)).toEqual([]);
  });
});
