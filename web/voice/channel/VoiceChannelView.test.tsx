import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { useAppStore } from '../../foundation/store/appStore';
import { useTestRoot } from '../../foundation/testing/testRoot';
import {
  getVoiceRoomState,
  resetVoiceRoomState,
  setFocusedShare,
  setLocalScreenStream,
  setRemoteScreenShares,
} from '../session/voiceRoomState';
import { VoiceChannelView } from './VoiceChannelView';

const SERVER = 'http://127.0.0.1:4000';
// happy-dom checks that a video's source is a real stream.
const stream = (_id: string) => new MediaStream();

describe('VoiceChannelView', () => {
  const view = useTestRoot();
  afterEach(() => {
    act(() => resetVoiceRoomState());
  });

  it('without participants shows only the header and the hint, even with shares', () => {
    act(() => setRemoteScreenShares(new Map([['bob', stream('b')]])));
    view.render(<VoiceChannelView channelId="lounge" participants={[]} serverUrl={SERVER} />);
    expect(view.container.textContent).toBe('loungeNo one is here yet — join from the sidebar');
    expect(view.container.querySelector('[data-share-tile]')).toBeNull();
  });

  it('lists the participants with their marks and the shares with the own one first', () => {
    act(() => {
      useAppStore.getState().setVoiceMuteState(SERVER, 'lounge', ['ann'], ['cy']);
      setRemoteScreenShares(new Map([['bob', stream('b')]]));
      setLocalScreenStream(stream('own'));
    });
    view.render(<VoiceChannelView channelId="lounge" participants={['ann', 'bob', 'cy']} serverUrl={SERVER} />);
    const marks = Array.from(view.container.querySelectorAll('[data-participant]')).map((p) => [
      p.getAttribute('data-participant'),
      p.querySelector('[data-badge]')?.getAttribute('data-badge') ?? null,
      p.querySelector('[data-badge] svg')?.getAttribute('class') ?? null,
    ]);
    // Deafened shows a struck-out speaker, muted a struck-out microphone.
    expect(marks).toEqual([
      ['ann', 'muted', 'tabler-icon tabler-icon-microphone-off'],
      ['bob', null, null],
      ['cy', 'deafened', 'tabler-icon tabler-icon-volume-off'],
    ]);
    const tiles = Array.from(view.container.querySelectorAll('[data-share-tile]')).map((t) => [
      t.getAttribute('data-share-tile'),
      t.getAttribute('title'),
    ]);
    expect(tiles).toEqual([
      ['You (sharing)', 'Click to view larger'],
      ['bob', 'Click to view fullscreen'],
    ]);
  });

  it('shows the focused share large and closes it when the share goes away', () => {
    act(() => setRemoteScreenShares(new Map([['bob', stream('b')]])));
    view.render(<VoiceChannelView channelId="lounge" participants={['bob']} serverUrl={SERVER} />);
    act(() => view.container.querySelector<HTMLButtonElement>('[data-share-tile="bob"]')!.click());
    expect(getVoiceRoomState().focusedShareIdentity).toBe('bob');
    expect(view.container.textContent).toContain('bob is sharing their screen');
    expect(view.container.querySelector('[aria-label="Fullscreen"]')).not.toBeNull();
    act(() => setRemoteScreenShares(new Map()));
    expect(getVoiceRoomState().focusedShareIdentity).toBeNull();
    expect(view.container.querySelector('[data-share-viewer]')).toBeNull();
  });

  it('the own share opens without a fullscreen button, and its close button clears the focus', () => {
    act(() => {
      setLocalScreenStream(stream('own'));
      setFocusedShare('__local__');
    });
    view.render(<VoiceChannelView channelId="lounge" participants={['me']} serverUrl={SERVER} />);
    expect(view.container.textContent).toContain('You is sharing their screen');
    expect(view.container.querySelector('[aria-label="Fullscreen"]')).toBeNull();
    act(() => view.container.querySelector<HTMLButtonElement>('[aria-label="Close"]')!.click());
    expect(getVoiceRoomState().focusedShareIdentity).toBeNull();
  });
});
