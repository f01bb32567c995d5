import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { useAppStore } from '../../foundation/store/appStore';
import type { ServerMember } from '../../foundation/model';
import { useTestRoot } from '../../foundation/testing/testRoot';
import { tokenizeMessageContent } from './messageTokens';
import { tokensMentionViewer, useMentionsMe } from './mentionsMe';

const ME = 'AbCdEfGhIjKlMnOpQrStUvWxYz0123456789_-AbCdE';
const OTHER = 'ZbCdEfGhIjKlMnOpQrStUvWxYz0123456789_-AbCdE';
const ROLES = ['Mods', 'Game Master', 'admin', 'Admin'];

const member = (role: string, customRoles: string[]) => ({
  role,
  customRoles: customRoles.map((name, i) => ({ id: String(i), name, color: '#fff' })),
});

describe('tokensMentionViewer', () => {
  it.each([
    ['own key', `hi @${ME}`, member('member', []), true],
    ['own key in another letter case', `hi @${ME.toLowerCase()}`, member('member', []), false],
    ['someone else', `hi @${OTHER}`, member('member', []), false],
    ['everyone', '@EVERYONE look', undefined, true],
    ['custom role in any case', '@game master', member('member', ['Game Master']), true],
    ['custom role not held', '@mods', member('member', ['Game Master']), false],
    ['base role as stored', '@Admin', member('admin', []), true],
    ['base role is not lower-cased', '@admin', member('Admin', []), false],
    ['role mention without a member entry', '@mods', undefined, false],
    ['plain text', 'hello', member('admin', ['Mods']), false],
  ])('%s', (_name, input, entry, expected) => {
    expect(tokensMentionViewer(tokenizeMessageContent(input, ROLES), ME, entry)).toBe(expected);
  });
});

describe('useMentionsMe', () => {
  const root = useTestRoot();
  const SERVER = 'https://chat.example';
  afterEach(() => act(() => useAppStore.getState().setMembers(SERVER, [])));

  const entry = (customRoles: string[]): ServerMember => ({
    publicKey: ME,
    username: 'me',
    nickname: null,
    status: 'online',
    role: 'member',
    customRoles: member('member', customRoles).customRoles,
    voiceBanned: false,
    chatBanned: false,
    timedOut: false,
    serverMuted: false,
    serverDeafened: false,
    timeoutUntil: null,
  });

  it('follows the viewer member entry in the store', () => {
    const tokens = tokenizeMessageContent('@mods ping', ROLES);
    const seen: boolean[] = [];
    function Probe() {
      seen.push(useMentionsMe(tokens, SERVER, { publicKey: ME }));
      return null;
    }
    root.render(<Probe />);
    act(() => useAppStore.getState().setMembers(SERVER, [entry(['Mods'])]));
    act(() => useAppStore.getState().setMemberCustomRoles(SERVER, ME, []));
    expect(seen).toEqual([false, true, false]);
  });
});
