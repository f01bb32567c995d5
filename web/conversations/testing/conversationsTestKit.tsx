// Shared by the conversation views' tests: member records, a store seeded with one server, the
// identity the views read, a voice room stand-in, and pointer helpers.

import { act } from 'react';
import { vi } from 'vitest';
import type { IdentityContextValue } from '../../foundation/identity/IdentityGate';
import { useAppStore } from '../../foundation/store/appStore';
import { testMember } from '../../foundation/testing/testMember';
import type { Channel, ChannelGroup, Identity, ServerMember } from '../../foundation/model';
import type { ParticipantMenuRequest, VoiceRoomView } from '../channels/voiceRoomView';

export const SERVER = 'https://chat.example';
export const MY_KEY = 'K-me';

export function member(publicKey: string, username: string, extra: Partial<ServerMember> = {}): ServerMember {
  return testMember(publicKey, username, extra);
}

export function testIdentity(extra: Partial<Identity> = {}): Identity {
  return {
    publicKey: MY_KEY,
    username: 'me',
    pfp: null,
    encryptionPublicKey: 'ENC',
    servers: [{ id: 's1', name: 'Chat', url: SERVER }],
    sessionTokens: {},
    favGifs: [],
    ...extra,
  };
}

/** What `useIdentity` answers in these tests. */
export function identityContext(identity: Identity = testIdentity()): IdentityContextValue {
  return {
    identity,
    servers: identity.servers,
    changeUsername: vi.fn(),
    changePfp: vi.fn(),
    changeProfile: vi.fn(async () => []),
    addServer: vi.fn(),
    updateServer: vi.fn(),
    deleteServer: vi.fn(),
    reorderServers: vi.fn(),
    changeCaretColor: vi.fn(),
    addFavGif: vi.fn(),
    removeFavGif: vi.fn(),
  };
}

export interface SeededServer {
  channels?: Channel[];
  groups?: ChannelGroup[];
  members?: ServerMember[];
  permissions?: string[];
}

/** Puts what is given into the store for the test server; what is not given stays. */
export function seedServer({ channels, groups, members, permissions }: SeededServer): void {
  const store = useAppStore.getState();
  if (channels) store.setChannels(SERVER, channels);
  if (groups) store.setChannelGroups(SERVER, groups);
  if (members) store.setMembers(SERVER, members);
  if (permissions) store.setMyPermissions(SERVER, permissions);
}

export function textChannel(id: string, groupId: string, position: number, name = id): Channel {
  return { id, name, type: 'text', groupId, position };
}

export function voiceChannel(id: string, groupId: string, position: number, name = id): Channel {
  return { id, name, type: 'voice', groupId, position };
}

/** A voice room with settable speakers, shares and volumes; records the menus it is asked for. */
export function fakeVoiceRoom(initial: Partial<Pick<VoiceRoomView, 'activeSpeakerIds' | 'remoteShareIdentities' | 'sharingScreen'>> = {}) {
  const volumes = new Map<string, number>();
  const listeners = new Set<() => void>();
  const menus: ParticipantMenuRequest[] = [];
  const view: VoiceRoomView = {
    activeSpeakerIds: new Set(),
    remoteShareIdentities: new Set(),
    sharingScreen: false,
    ...initial,
    setFocusedShare: vi.fn(),
    getParticipantVolume: (identity) => volumes.get(identity) ?? 1,
    subscribeParticipantVolumes: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    renderParticipantMenu: (request) => {
      menus.push(request);
      return <div role="menu" data-menu-for={request.identity} />;
    },
  };
  const setVolume = (identity: string, volume: number) =>
    act(() => {
      volumes.set(identity, volume);
      for (const listener of listeners) listener();
    });
  return { view, menus, setVolume };
}

export function click(target: Element): void {
  act(() => {
    target.dispatchEvent(new MouseEvent('click', { bubbles: true }));
  });
}

export function rightClick(target: Element, x = 20, y = 30): void {
  act(() => {
    target.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: x, clientY: y }));
  });
}

export function menuItems(): string[] {
  return [...document.body.querySelectorAll('[role="menuitem"]')].map((item) => item.textContent ?? '');
}

export function menuItem(label: string): HTMLElement {
  const item = [...document.body.querySelectorAll<HTMLElement>('[role="menuitem"]')].find((row) => row.textContent === label);
  if (!item) throw new Error(`no menu entry "${label}" among ${JSON.stringify(menuItems())}`);
  return item;
}
