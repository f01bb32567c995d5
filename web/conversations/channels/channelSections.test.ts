import { describe, expect, it } from 'vitest';
import type { Channel, ChannelGroup } from '../../foundation/model';
import { channelSections } from './channelSections';

const group = (id: string, position: number): ChannelGroup => ({ id, name: id.toUpperCase(), position });
const channel = (id: string, groupId: string | null, position: number): Channel => ({
  id,
  name: id,
  type: 'text',
  groupId,
  position,
});

const GROUPS = [group('g2', 2), group('g0', 0), group('g1', 1)];
const CHANNELS = [
  channel('b', 'g0', 1),
  channel('a', 'g0', 0),
  channel('c', 'g1', 0),
  channel('orphan', 'gone', 0),
  channel('loose', null, 0),
  channel('m', 'g2', 0),
];

interface Case {
  name: string;
  collapsed: string[];
  hideMuted: boolean;
  muted: string[];
  active: string | null;
  expected: [string, boolean, string[]][];
}

describe('channelSections', () => {
  it.each<Case>([
    {
      name: 'groups and channels by position; channels of unknown or no group are not listed',
      collapsed: [],
      hideMuted: false,
      muted: [],
      active: null,
      expected: [['g0', true, ['a', 'b']], ['g1', true, ['c']], ['g2', true, ['m']]],
    },
    {
      name: 'a collapsed group keeps its header without channels',
      collapsed: ['g1'],
      hideMuted: false,
      muted: [],
      active: null,
      expected: [['g0', true, ['a', 'b']], ['g1', false, []], ['g2', true, ['m']]],
    },
    {
      name: 'hide-muted leaves muted channels out but keeps the active one',
      collapsed: [],
      hideMuted: true,
      muted: ['a', 'm'],
      active: 'a',
      expected: [['g0', true, ['a', 'b']], ['g1', true, ['c']], ['g2', true, []]],
    },
    {
      name: 'muted channels stay while hide-muted is off',
      collapsed: [],
      hideMuted: false,
      muted: ['m'],
      active: 'a',
      expected: [['g0', true, ['a', 'b']], ['g1', true, ['c']], ['g2', true, ['m']]],
    },
  ])('$name', ({ collapsed, hideMuted, muted, active, expected }) => {
    const sections = channelSections(CHANNELS, GROUPS, collapsed, hideMuted, (id) => muted.includes(id), active);
    expect(sections.map((s) => [s.group.id, s.expanded, s.channels.map((c) => c.id)])).toEqual(expected);
  });

  it('keeps the stored order of equal positions', () => {
    const sections = channelSections(
      [channel('y', 'g', 0), channel('x', 'g', 0)],
      [group('h', 0), group('g', 0)],
      [],
      false,
      () => false,
      null,
    );
    expect(sections.map((s) => s.group.id)).toEqual(['h', 'g']);
    expect(sections[1]!.channels.map((c) => c.id)).toEqual(['y', 'x']);
  });
});
