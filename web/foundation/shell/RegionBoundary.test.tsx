import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useTestRoot } from '../testing/testRoot';
import { REGION_FAILED_TEXT, REGION_RETRY_TEXT, RegionBoundary } from './RegionBoundary';

const faults = { broken: true };

function Fragile({ label }: { label: string }) {
  if (faults.broken) throw new Error('unexpected data');
  return <span data-testid="fragile">{label}</span>;
}

function Counted() {
  return <span data-testid="sibling">sibling</span>;
}

describe('RegionBoundary', () => {
  beforeEach(() => {
    faults.broken = true;
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
  });
  afterEach(() => vi.restoreAllMocks());

  const view = useTestRoot();

  function draw(resetKey: string) {
    view.render(
      <div>
        <RegionBoundary region="chat-view" resetKey={resetKey}>
          <Fragile label={resetKey} />
        </RegionBoundary>
        <RegionBoundary region="member-list">
          <Counted />
        </RegionBoundary>
      </div>,
    );
  }

  const notice = () => view.container.querySelector('[data-region-error="chat-view"]');

  it('shows the failure in its own region only, and draws the region anew on "Try again"', () => {
    draw('a');
    expect(notice()?.textContent).toContain(REGION_FAILED_TEXT);
    expect(view.container.querySelector('[data-testid="sibling"]')).not.toBeNull();
    expect(console.error).toHaveBeenCalledWith(
      'The region "chat-view" failed to draw',
      expect.any(Error),
      expect.anything(),
    );

    // A retry that meets the same fault shows the notice again rather than blanking anything.
    act(() => (notice()?.querySelector('button') as HTMLButtonElement).click());
    expect(notice()).not.toBeNull();

    faults.broken = false;
    const button = notice()?.querySelector('button') as HTMLButtonElement;
    expect(button.textContent).toBe(REGION_RETRY_TEXT);
    act(() => button.click());
    expect(notice()).toBeNull();
    expect(view.container.querySelector('[data-testid="fragile"]')?.textContent).toBe('a');
  });

  it('draws a failed region anew when what it shows changes', () => {
    draw('a');
    expect(notice()).not.toBeNull();
    faults.broken = false;
    draw('a');
    expect(notice()).not.toBeNull();
    draw('b');
    expect(notice()).toBeNull();
    expect(view.container.querySelector('[data-testid="fragile"]')?.textContent).toBe('b');
  });
});
