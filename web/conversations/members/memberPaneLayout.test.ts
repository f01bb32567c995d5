// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { member } from '../testing/conversationsTestKit';
import { groupMembers, memberPaneRows, type MemberGroup } from './memberGroups';
import { anchoredScrollTop, blockTop, memberPaneLayout, rowAt, rowsInView, rowsToDraw, rowTop } from './memberPaneLayout';

const people = (prefix: string, count: number) =>
  Array.from({ length: count }, (_, i) => member(`K-${prefix}${String(i).padStart(3, '0')}`, `${prefix}${String(i).padStart(3, '0')}`));

function group(key: string, members: ReturnType<typeof people>, dimmed = false): MemberGroup {
  return { key, label: key, dimmed, members };
}

const rowTops = (groups: MemberGroup[]) => {
  const layout = memberPaneLayout(groups);
  return Array.from({ length: layout.rowCount }, (_, i) => rowTop(layout, i));
};

describe('member pane layout', () => {
  it('has the rows of the flat list, in order', () => {
    const mods = [member('K-ann', 'ann', { customRoles: [{ id: 'mods', name: 'Mods', color: '#f00' }] })];
    const groups = groupMembers([...people('u', 5), ...mods], { 'K-ann': 'online', 'K-u001': 'away' }, [
      { id: 'mods', name: 'Mods', color: '#f00', isBuiltIn: false, display: 'hoist' },
    ]);
    const layout = memberPaneLayout(groups);
    expect(Array.from({ length: layout.rowCount }, (_, i) => rowAt(layout, i))).toEqual(memberPaneRows(groups));
  });

  // Header: 17 px line, 12 px above (none for the first), 4 px below; member: 48 px, 1 px each
  // side; neighbouring margins overlap; 4 px above the list and 12 px below it.
  it.each([
    { name: 'one group', groups: [group('a', people('a', 2))], tops: [4, 25, 74], height: 4 + 21 + 49 + 48 + 1 + 12 },
    { name: 'two groups', groups: [group('a', people('a', 2)), group('b', people('b', 1))], tops: [4, 25, 74, 134, 155], height: 155 + 48 + 1 + 12 },
    { name: 'no groups', groups: [], tops: [], height: 4 + 12 },
  ])('places rows one under another: $name', ({ groups, tops, height }) => {
    expect(rowTops(groups)).toEqual(tops);
    expect(memberPaneLayout(groups).height).toBe(height);
  });

  it('starts the drawn block at its first row less the margin above it', () => {
    const layout = memberPaneLayout([group('a', people('a', 2)), group('b', people('b', 1))]);
    expect([0, 1, 3].map((first) => blockTop(layout, first))).toEqual([4, 24, 122]);
  });

  it('draws the rows in view and a few more beyond each edge', () => {
    const layout = memberPaneLayout([group('a', people('a', 5000))]);
    // Member 1,000 (row 1,001) starts at 25 + 1,000 * 49.
    const top = 25 + 1000 * 49;
    expect(rowsInView(layout, top, 490)).toEqual([1001, 1011]);
    expect(rowsInView(layout, top + 47, 490)).toEqual([1001, 1012]);
    expect(rowsInView(layout, top + 48, 490)).toEqual([1002, 1012]);
    expect(rowsToDraw(layout, top, 490, 4)).toEqual([997, 1015]);
    expect(rowsToDraw(layout, 0, 490, 4)).toEqual([0, 15]);
    expect(rowsToDraw(layout, layout.height - 490, 490, 4)).toEqual([4987, 5001]);
    expect(rowsToDraw(memberPaneLayout([]), 0, 490)).toEqual([0, 0]);
  });
});

describe('scroll position when the groups change', () => {
  const everyone = people('m', 200);
  const offline = memberPaneLayout([group('__offline', everyone, true)]);
  // The view starts at member m100 (row 101).
  const atM100 = rowTop(offline, 101);
  const without = (key: string) => everyone.filter((m) => m.publicKey !== key);

  it.each([
    {
      name: 'a member above the view goes online: the view follows m100',
      next: [group('__online', [everyone[50]!]), group('__offline', without('K-m050'), true)],
      scrollTop: atM100 + 10,
      expected: (next: ReturnType<typeof memberPaneLayout>) => rowTop(next, 3 + 99) + 10,
    },
    {
      name: 'a member below the view goes online: m100 moves by the new group only',
      next: [group('__online', [everyone[150]!]), group('__offline', without('K-m150'), true)],
      scrollTop: atM100,
      expected: (next: ReturnType<typeof memberPaneLayout>) => rowTop(next, 3 + 100),
    },
    {
      name: 'the first member in view changes group: the next one in view holds still',
      next: [group('__online', [everyone[100]!]), group('__offline', without('K-m100'), true)],
      scrollTop: atM100 + 20,
      expected: (next: ReturnType<typeof memberPaneLayout>) => rowTop(next, 3 + 100) - 49 + 20,
    },
    {
      name: 'at the very top the view stays at the top',
      next: [group('__online', [everyone[50]!]), group('__offline', without('K-m050'), true)],
      scrollTop: 0,
      expected: () => 0,
    },
    {
      name: 'nothing of the view is left: the position stays, within the new height',
      next: [group('__offline', everyone.slice(0, 10), true)],
      scrollTop: atM100,
      expected: (next: ReturnType<typeof memberPaneLayout>) => next.height - 400,
    },
  ])('$name', ({ next, scrollTop, expected }) => {
    const layout = memberPaneLayout(next);
    expect(anchoredScrollTop(offline, layout, scrollTop, 400)).toBe(expected(layout));
  });
});
