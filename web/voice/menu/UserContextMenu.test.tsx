import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useTestRoot } from '../../foundation/testing/testRoot';
import { getParticipantVolume, setParticipantVolume } from '../session/participantVolumes';
import { UserContextMenu } from './UserContextMenu';

const menuText = () => document.body.querySelector('[role="menu"]')?.textContent ?? '';

function slide(value: string) {
  const input = document.body.querySelector<HTMLInputElement>('input[type="range"]')!;
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  act(() => {
    setValue.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

const button = (text: string) =>
  Array.from(document.body.querySelectorAll<HTMLElement>('button, [role="menuitem"]')).find((b) => b.textContent === text)!;

describe('UserContextMenu', () => {
  const view = useTestRoot();
  afterEach(() => {
    setParticipantVolume('bob', 1);
    vi.useRealTimers();
  });

  it('sets and resets the volume of another person, with the percent and the footer following', () => {
    view.render(<UserContextMenu identity="bob" position={{ x: 10, y: 10 }} isSelf={false} onClose={vi.fn()} />);
    expect(menuText()).toContain('100%');
    expect(menuText()).toContain('Only affects your device');
    expect((button('Reset') as HTMLButtonElement).disabled).toBe(true);

    slide('2.5');
    expect(getParticipantVolume('bob')).toBe(2.5);
    expect(menuText()).toContain('250%');
    slide('0');
    expect(menuText()).toContain('Muted for you');
    act(() => button('Reset').click());
    expect(getParticipantVolume('bob')).toBe(1);
  });

  it('keeps the volume under the person key when one is given', () => {
    view.render(<UserContextMenu identity="Bobby" volumeKey="bob" position={{ x: 10, y: 10 }} isSelf={false} onClose={vi.fn()} />);
    slide('3');
    expect([getParticipantVolume('bob'), getParticipantVolume('Bobby')]).toEqual([3, 1]);
  });

  it('its rows are 34 px high', () => {
    view.render(<UserContextMenu identity="bob" position={{ x: 10, y: 10 }} isSelf={false} onViewProfile={vi.fn()} onClose={vi.fn()} />);
    expect(button('View Profile').style.height).toBe('34px');
  });

  it('shows a note instead of the volume for oneself', () => {
    view.render(<UserContextMenu identity="me" position={{ x: 10, y: 10 }} isSelf onClose={vi.fn()} />);
    expect(menuText()).toContain('This is you — your own volume is set by your mic, not here.');
    expect(document.body.querySelector('input[type="range"]')).toBeNull();
  });

  it('runs the profile action and closes; closes on Escape and on a click outside once open', () => {
    vi.useFakeTimers();
    const onClose = vi.fn();
    const onViewProfile = vi.fn();
    view.render(
      <UserContextMenu identity="bob" position={{ x: 10, y: 10 }} isSelf={false} onViewProfile={onViewProfile} onClose={onClose} />,
    );
    // The click that opened the menu is not taken for a click outside.
    act(() => document.body.click());
    expect(onClose).not.toHaveBeenCalled();
    act(() => button('View Profile').click());
    expect([onViewProfile.mock.calls.length, onClose.mock.calls.length]).toEqual([1, 1]);
    act(() => {
      vi.advanceTimersByTime(1);
    });
    act(() => document.body.click());
    act(() => {
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    });
    expect(onClose).toHaveBeenCalledTimes(3);
  });
});
