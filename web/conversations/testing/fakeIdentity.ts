// A stand-in for the identity context of the composer and picker tests: the identity lives in a
// small store, and saved-GIF changes follow the identity context's rules.

import { create } from 'zustand';
import type { IdentityContextValue } from '../../foundation/identity/IdentityGate';
import { sameSavedGif } from '../../foundation/identity/favGifs';
import type { GifItem, Identity } from '../../foundation/model';

export const ME = 'M'.repeat(43);

export function identityOf(overrides: Partial<Identity> = {}): Identity {
  return {
    publicKey: ME,
    username: 'robin',
    pfp: null,
    encryptionPublicKey: '',
    servers: [],
    sessionTokens: {},
    favGifs: [],
    ...overrides,
  };
}

interface FakeIdentityState {
  identity: Identity;
  added: GifItem[];
  removed: string[];
}

export const fakeIdentity = create<FakeIdentityState>()(() => ({ identity: identityOf(), added: [], removed: [] }));

export function resetFakeIdentity(overrides: Partial<Identity> = {}): void {
  fakeIdentity.setState({ identity: identityOf(overrides), added: [], removed: [] }, true);
}

function addFavGif(gif: GifItem): void {
  const { identity, added } = fakeIdentity.getState();
  fakeIdentity.setState({ added: [...added, gif] });
  if (identity.favGifs.some((fav) => fav.id === gif.id || sameSavedGif(fav, gif))) return;
  fakeIdentity.setState({ identity: { ...identity, favGifs: [gif, ...identity.favGifs] } });
}

function removeFavGif(id: string): void {
  const { identity, removed } = fakeIdentity.getState();
  fakeIdentity.setState({
    removed: [...removed, id],
    identity: { ...identity, favGifs: identity.favGifs.filter((fav) => fav.id !== id) },
  });
}

/** What `useIdentity` gives the views under test; only the parts they use do anything. */
export function useFakeIdentity(): IdentityContextValue {
  const identity = fakeIdentity((s) => s.identity);
  const unused = () => {
    throw new Error('not used by these views');
  };
  return {
    identity,
    servers: identity.servers,
    changeUsername: unused,
    changePfp: unused,
    changeProfile: unused,
    addServer: unused,
    updateServer: unused,
    deleteServer: unused,
    reorderServers: unused,
    changeCaretColor: unused,
    addFavGif,
    removeFavGif,
  };
}
