import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ProfileRefusal } from '../../foundation/identity/identityStorage';
import { resetSocketRegistryForTests, subscribeServerSocket } from '../../foundation/session/socketRegistry';
import { useAppStore } from '../../foundation/store/appStore';
import { useDialogStore } from '../../foundation/store/dialogStore';
import { FakeSocket } from '../../foundation/testing/fakeSocket';
import { acting, buttonLabelled, deferred, dialogPanel, inKit, inputWithPlaceholder, pressEnter, typeInto } from '../../foundation/testing/railTestKit';
import { resetStore } from '../../foundation/testing/rootTestKit';
import { installFakeSockets } from '../../foundation/testing/sessionTestKit';
import { useTestRoot } from '../../foundation/testing/testRoot';
import { MY_KEY, SERVER } from '../testing/conversationsTestKit';
import { EditProfileDialog } from './EditProfileDialog';
import { ProfilePictureError } from './profilePicture';

const picture = vi.hoisted(() => ({ scale: vi.fn<(file: Blob) => Promise<string>>() }));
vi.mock('./profilePicture', async (original) => ({
  ...(await original<typeof import('./profilePicture')>()),
  scaleProfilePicture: picture.scale,
}));

const SMALL = 'data:image/png;base64,SMALL';

function Host({ activeServerUrl, changeProfile }: { activeServerUrl: string | null; changeProfile: (name: string, pfp?: string | null) => Promise<ProfileRefusal[]> }) {
  const dialog = useDialogStore();
  return (
    <EditProfileDialog
      showEditUsername={dialog.showEditUsername}
      setShowEditUsername={dialog.setShowEditUsername}
      usernameInput={dialog.usernameInput}
      setUsernameInput={dialog.setUsernameInput}
      changeProfile={changeProfile}
      currentPfp="data:image/png;base64,OLD"
      identity={{ publicKey: MY_KEY }}
      activeServerUrl={activeServerUrl}
    />
  );
}

describe('EditProfileDialog', () => {
  const view = useTestRoot();
  const changeProfile = vi.fn<(name: string, pfp?: string | null) => Promise<ProfileRefusal[]>>();

  beforeEach(() => {
    resetStore();
    useDialogStore.setState(useDialogStore.getInitialState(), true);
    installFakeSockets({ [SERVER]: 'tok' });
    changeProfile.mockReset().mockResolvedValue([]);
    picture.scale.mockReset().mockResolvedValue(SMALL);
  });

  afterEach(() => resetSocketRegistryForTests());

  async function open(activeServerUrl: string | null = SERVER, name = 'ann') {
    await act(async () => view.root.render(inKit(<Host activeServerUrl={activeServerUrl} changeProfile={changeProfile} />)));
    act(() => useDialogStore.getState().openEditProfile(name));
  }

  const panel = () => dialogPanel()!;
  const input = () => inputWithPlaceholder(panel(), 'New username...')!;
  const save = () => buttonLabelled(panel(), 'Save')!;
  const shownPicture = () => panel().querySelector('[data-profile-picture]')!.getAttribute('src');

  async function choosePicture() {
    const chooser = panel().querySelector<HTMLInputElement>('input[type="file"]')!;
    expect(chooser.accept).toBe('image/*');
    const file = new File(['x'], 'me.png', { type: 'image/png' });
    Object.defineProperty(chooser, 'files', { value: [file], configurable: true });
    await acting(() => chooser.dispatchEvent(new Event('change', { bubbles: true })));
    return file;
  }

  it('opens with the current name and picture, the name field focused', async () => {
    await open();
    expect(panel().textContent).toContain('Edit Profile');
    expect(input().value).toBe('ann');
    expect(document.activeElement).toBe(input());
    expect(shownPicture()).toBe('data:image/png;base64,OLD');
  });

  it('cannot save a name of blanks; saves a name trimmed, without a picture when none was picked, and closes', async () => {
    await open();
    await acting(() => typeInto(input(), '   '));
    expect(save().disabled).toBe(true);
    await acting(() => typeInto(input(), '  Ann B  '));
    await acting(() => pressEnter(input()));
    expect(changeProfile.mock.calls).toEqual([['Ann B', undefined]]);
    expect(dialogPanel()).toBeNull();
  });

  it('scales a chosen picture down, shows it and saves it', async () => {
    await open();
    const file = await choosePicture();
    expect(picture.scale).toHaveBeenCalledWith(file);
    expect(shownPicture()).toBe(SMALL);
    await acting(() => save().click());
    expect(changeProfile.mock.calls).toEqual([['ann', SMALL]]);
  });

  it('says when a picture cannot be used, and keeps the old one', async () => {
    picture.scale.mockRejectedValue(new ProfilePictureError('That picture could not be read.'));
    await open();
    await choosePicture();
    expect(panel().querySelector('[role="alert"]')!.textContent).toBe('That picture could not be read.');
    expect(shownPicture()).toBe('data:image/png;base64,OLD');
  });

  it('names the servers that refused the change, stays open and sends it all again on the next save', async () => {
    changeProfile.mockResolvedValueOnce([
      { server: { id: 'a', name: 'Home', url: 'https://home.example' }, status: 413, error: 'Profile picture is too large' },
      { server: { id: 'b', name: 'Club', url: 'https://club.example' }, status: null, error: null },
    ]);
    await open();
    await choosePicture();
    await acting(() => save().click());
    expect(panel().querySelector('[role="alert"]')!.textContent).toBe(
      'Your profile was not updated on every server:Home: Profile picture is too largeClub: no answer',
    );
    await acting(() => save().click());
    expect(changeProfile.mock.calls).toEqual([
      ['ann', SMALL],
      ['ann', SMALL],
    ]);
    expect(dialogPanel()).toBeNull();
  });

  it('waits for the servers while saving, and saves once', async () => {
    const answer = deferred<ProfileRefusal[]>();
    changeProfile.mockReturnValue(answer.promise);
    await open();
    await acting(() => save().click());
    await acting(() => save().click());
    expect(changeProfile).toHaveBeenCalledTimes(1);
    await acting(() => answer.resolve([]));
    expect(dialogPanel()).toBeNull();
  });

  it('dismissing discards the picked picture but keeps the typed name', async () => {
    await open();
    await choosePicture();
    await acting(() => typeInto(input(), 'Annie'));
    act(() => {
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    });
    expect(dialogPanel()).toBeNull();
    expect(useDialogStore.getState().usernameInput).toBe('Annie');
    act(() => useDialogStore.getState().setShowEditUsername(true));
    expect(shownPicture()).toBe('data:image/png;base64,OLD');
    expect(changeProfile).not.toHaveBeenCalled();
  });

  describe('Do Not Disturb', () => {
    const toggle = () => buttonLabelled(panel(), '○ Off') ?? buttonLabelled(panel(), '● DND');

    /** What the client sent besides heartbeats. */
    const statusSent = (socket: FakeSocket) => socket.sent.map((text) => JSON.parse(text)).filter((m) => m.type !== 'HEARTBEAT');

    function openSocket() {
      subscribeServerSocket(SERVER, () => undefined);
      const socket = FakeSocket.latestFor(SERVER);
      socket.accept();
      return socket;
    }

    it('is offered only while a server is active', async () => {
      await open(null);
      expect(panel().textContent).not.toContain('Do Not Disturb');
    });

    it('asks the server to switch it on, and shows it once the server says so', async () => {
      const socket = openSocket();
      await open();
      expect(toggle()!.textContent).toBe('○ Off');
      await acting(() => toggle()!.click());
      expect(statusSent(socket)).toEqual([{ type: 'SET_STATUS', status: 'do_not_disturb' }]);
      expect(toggle()!.textContent).toBe('○ Off');
      act(() => useAppStore.getState().setPresence(MY_KEY, 'do_not_disturb'));
      expect(toggle()!.textContent).toBe('● DND');
      await acting(() => toggle()!.click());
      expect(statusSent(socket)[1]).toEqual({ type: 'SET_STATUS', status: 'online' });
    });

    it('sends nothing while the socket is not open', async () => {
      subscribeServerSocket(SERVER, () => undefined);
      const socket = FakeSocket.latestFor(SERVER);
      await open();
      await acting(() => toggle()!.click());
      expect(statusSent(socket)).toEqual([]);
    });
  });
});
