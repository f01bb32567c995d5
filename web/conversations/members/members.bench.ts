// Timing of the member pane on a server with 5,000 members (about a third online, three roles
// shown apart): the first render, a presence snapshot for every member merged into the store and
// drawn again, and scrolling by a screen. happy-dom lays nothing out, so the pane draws the rows
// of its fallback view height (800 px) and a few beyond. Prints figures, asserts nothing.
// Run from web/: npx vitest bench --run conversations/members/members.bench.ts

import { act, createElement } from 'react';
import { createRoot } from 'react-dom/client';
import { bench, describe, vi } from 'vitest';
import type { PresenceMap } from '../../foundation/store/presence';
import { useAppStore } from '../../foundation/store/appStore';
import type { PresenceStatus, Role } from '../../foundation/model';
import { member, SERVER, testIdentity } from '../testing/conversationsTestKit';
import { MemberList } from './MemberList';

// Nothing here should reach a server: roles and members are in the store before the first render.
vi.mock('../../foundation/session/apiClient', () => ({ authedFetch: () => new Promise<Response>(() => undefined) }));

globalThis.IS_REACT_ACT_ENVIRONMENT = true;

const COUNT = 5000;

const ROLES: Role[] = [
  { id: 'admins', name: 'Admins', color: '#e91e63', isBuiltIn: false, display: 'hoist' },
  { id: 'mods', name: 'Mods', color: '#ff0000', isBuiltIn: false, display: 'hoist' },
  { id: 'helpers', name: 'Helpers', color: '#2ecc71', isBuiltIn: false, display: 'hoist' },
  { id: 'regulars', name: 'Regulars', color: '#3498db', isBuiltIn: false, display: 'none' },
  { id: 'everyone', name: 'everyone', color: '#5865f2', isBuiltIn: true, display: 'none' },
];

function rolesOf(i: number) {
  const held: { id: string; name: string; color: string }[] = [];
  if (i % 500 === 7) held.push({ id: 'admins', name: 'Admins', color: '#e91e63' });
  if (i % 100 === 3) held.push({ id: 'mods', name: 'Mods', color: '#ff0000' });
  if (i % 40 === 5) held.push({ id: 'helpers', name: 'Helpers', color: '#2ecc71' });
  if (i % 4 === 1) held.push({ id: 'regulars', name: 'Regulars', color: '#3498db' });
  return held;
}

const keyOf = (i: number) => `K${String(i).padStart(42, '0')}`;

const MEMBERS = Array.from({ length: COUNT }, (_, i) =>
  member(keyOf(i), `user${i}`, {
    nickname: i % 5 === 0 ? `Nick ${i}` : null,
    avatarUrl: i % 2 === 0 ? `https://chat.example/avatars/${i}.png` : undefined,
    customRoles: rolesOf(i),
  }),
);

const ONLINE_KINDS: PresenceStatus[] = ['online', 'online', 'online', 'away', 'do_not_disturb'];

/** Every member's presence; those with `i % 3 === shift` online (in one of its kinds), the rest offline. */
function snapshot(shift: number): PresenceMap {
  const map: PresenceMap = {};
  for (let i = 0; i < COUNT; i++) map[keyOf(i)] = i % 3 === shift ? ONLINE_KINDS[i % ONLINE_KINDS.length]! : 'offline';
  return map;
}

/** The snapshot with `changes` members (spread over the list) turned online or offline. */
function snapshotWithChanges(base: PresenceMap, changes: number): PresenceMap {
  const map = { ...base };
  const step = Math.floor(COUNT / changes);
  for (let i = 0; i < COUNT; i += step) map[keyOf(i)] = map[keyOf(i)] === 'offline' ? 'online' : 'offline';
  return map;
}

const SNAPSHOT_A = snapshot(0);
const SNAPSHOT_B = snapshot(1);
const SNAPSHOT_A_50 = snapshotWithChanges(SNAPSHOT_A, 50);

const identity = testIdentity();

function seedStore(): void {
  const store = useAppStore.getState();
  store.setRoles(SERVER, ROLES);
  store.setMembers(SERVER, MEMBERS);
  store.setPresences(SNAPSHOT_A);
}

function mount() {
  const container = document.createElement('div');
  document.body.appendChild(container);
  const root = createRoot(container);
  act(() => root.render(createElement(MemberList, { members: MEMBERS, serverUrl: SERVER, identity })));
  return {
    container,
    unmount() {
      act(() => root.unmount());
      container.remove();
    },
  };
}

/** The store's merge of a presence snapshot answered now, as the server loader does it. */
function applySnapshot(map: PresenceMap): void {
  act(() => useAppStore.getState().seedPresences(map, Date.now()));
}

describe('member pane with 5,000 members (about 1,667 online, 3 roles shown apart)', () => {
  seedStore();

  // Each render takes seconds in happy-dom: a few iterations are enough.
  bench(
    'first render (and unmount)',
    () => {
      mount().unmount();
    },
    { time: 0, iterations: 5, warmupTime: 0, warmupIterations: 1 },
  );

  describe('presence snapshot for all 5,000 members, merged and drawn again', () => {
    mount();
    let flip = false;

    bench('every member changes group (a third online -> another third online)', () => {
      flip = !flip;
      applySnapshot(flip ? SNAPSHOT_B : SNAPSHOT_A);
    });

    bench('50 members change between online and offline', () => {
      flip = !flip;
      applySnapshot(flip ? SNAPSHOT_A_50 : SNAPSHOT_A);
    });

    bench('nothing changes (same statuses, new map)', () => {
      applySnapshot({ ...SNAPSHOT_A });
    });
  });

  describe('scrolling', () => {
    const { container } = mount();
    const scroller = container.querySelector<HTMLElement>('.member-pane-scroll')!;
    let top = 0;

    bench('down by a screen (800 px), back to the top after 200 screens', () => {
      top = top >= 200 * 800 ? 0 : top + 800;
      act(() => {
        scroller.scrollTop = top;
        scroller.dispatchEvent(new Event('scroll'));
      });
    });
  });
});
