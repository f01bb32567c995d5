import { describe, expect, it } from 'vitest';
import { channelRowMarks, channelUnread } from './channelMarks';

describe('text channel marks', () => {
  it.each([
    { name: 'read', state: { unread: false, mentionCount: 0 }, muted: false, active: false, dot: false, emphasised: false, badge: null },
    { name: 'unread', state: { unread: true, mentionCount: 0 }, muted: false, active: false, dot: true, emphasised: true, badge: null },
    { name: 'unread with mentions', state: { unread: true, mentionCount: 3 }, muted: false, active: false, dot: true, emphasised: true, badge: '3' },
    { name: 'muted and unread: no dot, the badge stays', state: { unread: true, mentionCount: 2 }, muted: true, active: false, dot: false, emphasised: false, badge: '2' },
    { name: 'over 99 mentions', state: { unread: true, mentionCount: 100 }, muted: false, active: false, dot: true, emphasised: true, badge: '99+' },
    { name: '99 mentions', state: { unread: true, mentionCount: 99 }, muted: false, active: false, dot: true, emphasised: true, badge: '99' },
    { name: 'the active channel shows neither', state: { unread: true, mentionCount: 5 }, muted: false, active: true, dot: false, emphasised: true, badge: null },
    { name: 'no read state', state: undefined, muted: false, active: false, dot: false, emphasised: false, badge: null },
  ])('$name', ({ state, muted, active, dot, emphasised, badge }) => {
    const { unread, mentionCount } = channelUnread(state, muted);
    expect(channelRowMarks(unread, mentionCount, active)).toEqual({ showDot: dot, emphasised, badge });
  });
});
