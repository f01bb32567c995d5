import { act, useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { useTestRoot } from '../testing/testRoot';
import { lazyUntilOpen } from './lazyView';

interface Props {
  open: boolean;
}

/** A stand-in module whose view counts its own mounts and keeps a counter of presses. */
function fakeModule() {
  const mounts = { count: 0 };
  function Counter({ open }: Props) {
    const [presses, setPresses] = useState(() => {
      mounts.count += 1;
      return 0;
    });
    return open ? (
      <button data-counter="" onClick={() => setPresses(presses + 1)}>
        {presses}
      </button>
    ) : null;
  }
  const load = vi.fn(async () => Counter);
  return { load, mounts };
}

describe('lazyUntilOpen', () => {
  const view = useTestRoot();
  const settle = () => act(async () => {});

  it('loads nothing before the first opening, then stays mounted with its state across closings', async () => {
    const { load, mounts } = fakeModule();
    const Dialog = lazyUntilOpen<Props>(load, (props) => props.open);
    view.render(<Dialog open={false} />);
    await settle();
    expect(load).not.toHaveBeenCalled();
    expect(view.container.innerHTML).toBe('');

    view.render(<Dialog open />);
    await vi.waitFor(async () => {
      await settle();
      expect(view.container.querySelector('[data-counter]')).not.toBeNull();
    });
    act(() => view.container.querySelector<HTMLElement>('[data-counter]')!.click());
    view.render(<Dialog open={false} />);
    view.render(<Dialog open />);
    await settle();
    expect(view.container.querySelector('[data-counter]')?.textContent).toBe('1');
    expect(load).toHaveBeenCalledTimes(1);
    expect(mounts.count).toBe(1);
  });
});
