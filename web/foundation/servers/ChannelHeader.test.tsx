import { act } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { Channel } from '../model';
import { useTestRoot } from '../testing/testRoot';
import { ChannelHeader } from './ChannelHeader';
import { ChatHeaderBar } from './ChatHeaderBar';
import { ConnectionQuality, SignalBars, qualityLabel } from './ConnectionQualityView';
import { inKit } from '../testing/railTestKit';
import { isolatedTexts, OVERRIDE_NAME } from '../testing/isolation';
import { clearLoginProblem, reportLoginProblem, resetLoginProblemsForTests } from '../session/loginProblems';

/** The running trackers: URL, the reporting callback and whether it was stopped. */
const trackers = vi.hoisted(() => [] as { url: string; report: (ms: number | null) => void; stopped: boolean }[]);

vi.mock('./connectionQuality', async (importOriginal) => ({
  ...(await importOriginal<typeof import('./connectionQuality')>()),
  trackRoundTrip: (url: string, report: (ms: number | null) => void) => {
    const tracker = { url, report, stopped: false };
    trackers.push(tracker);
    return () => {
      tracker.stopped = true;
    };
  },
}));

const GENERAL: Channel = { id: 'c1', name: 'general', type: 'text', position: 0, description: 'Talk about anything' };

beforeEach(() => {
  trackers.length = 0;
});

describe('SignalBars', () => {
  const view = useTestRoot();

  it.each([
    ['excellent', 4, '#3ba55d'],
    ['good', 3, '#7ec729'],
    ['fair', 2, '#faa61a'],
    ['poor', 1, '#ed4245'],
    ['offline', 0, '#72767d'],
  ] as const)('%s lights %i bars', (quality, lit, colour) => {
    view.render(<SignalBars quality={quality} />);
    const svg = view.container.querySelector('svg')!;
    expect(svg.getAttribute('width')).toBe('16');
    expect(svg.getAttribute('height')).toBe('14');
    const bars = [...svg.querySelectorAll('rect')];
    expect(bars.map((bar) => bar.getAttribute('width'))).toEqual(['3', '3', '3', '3']);
    expect(bars.map((bar) => bar.getAttribute('height'))).toEqual(['4', '7', '10', '13']);
    // Standing on the floor of the box.
    expect(bars.map((bar) => Number(bar.getAttribute('y')) + Number(bar.getAttribute('height')))).toEqual([14, 14, 14, 14]);
    expect(Number(bars[3]!.getAttribute('x')) + 3).toBe(16);
    bars.forEach((bar, i) => {
      if (i < lit) {
        expect(bar.getAttribute('fill')).toBe(colour);
        expect(bar.getAttribute('opacity')).toBe('1');
      } else {
        expect(bar.getAttribute('fill')).toBe('#72767d');
        expect(bar.getAttribute('opacity')).toBe('0.35');
      }
    });
  });
});

describe('qualityLabel', () => {
  it.each([
    [42, 'Excellent · 42ms'],
    [120, 'Good · 120ms'],
    [200, 'Fair · 200ms'],
    [400, 'Poor · 400ms'],
    [null, 'Server unreachable'],
  ])('%s', (ms, expected) => {
    expect(qualityLabel(ms)).toBe(expected);
  });

  it('puts a middle dot between label and time', () => {
    expect(qualityLabel(10)).toContain('\u00b7');
  });
});

describe('ConnectionQuality', () => {
  const view = useTestRoot();
  const button = () => view.container.querySelector<HTMLButtonElement>('button[aria-label="Connection quality"]')!;
  const label = () => view.container.querySelector('[role="status"]')?.textContent ?? null;
  const litBars = () =>
    [...view.container.querySelectorAll('rect')].filter((bar) => bar.getAttribute('opacity') === '1').length;

  it('measures the given server and shows the smoothed value', () => {
    view.render(<ConnectionQuality serverUrl="https://alpha.example" />);
    expect(trackers.map((t) => t.url)).toEqual(['https://alpha.example']);
    expect(litBars()).toBe(0);
    act(() => trackers[0]!.report(150));
    expect(litBars()).toBe(3);
    act(() => trackers[0]!.report(null));
    expect(litBars()).toBe(0);
  });

  it('toggles the label on press', () => {
    view.render(<ConnectionQuality serverUrl="https://alpha.example" />);
    expect(label()).toBeNull();
    act(() => button().click());
    expect(label()).toBe('Server unreachable');
    act(() => trackers[0]!.report(55));
    expect(label()).toBe('Excellent · 55ms');
    act(() => button().click());
    expect(label()).toBeNull();
  });

  it('starts over for another URL and stops when it goes', () => {
    view.render(<ConnectionQuality serverUrl="https://alpha.example" />);
    act(() => trackers[0]!.report(55));
    view.render(<ConnectionQuality serverUrl="https://beta.example" />);
    expect(trackers[0]!.stopped).toBe(true);
    expect(trackers[1]!.url).toBe('https://beta.example');
    expect(litBars()).toBe(0);
    view.remount();
    expect(trackers[1]!.stopped).toBe(true);
  });
});

describe('ChatHeaderBar', () => {
  const view = useTestRoot();

  it('lays out sidebar button, title, gap, member toggle and the right-hand content in one row', () => {
    const onToggle = vi.fn();
    const onOpenSidebar = vi.fn();
    view.render(
      <ChatHeaderBar
        title={<span>Title</span>}
        showMemberPane
        onToggleMemberPane={onToggle}
        onOpenSidebar={onOpenSidebar}
        right={<span data-right="">R</span>}
      />,
    );
    const bar = view.container.querySelector('header')!;
    expect(bar.style.display).toBe('flex');
    const cells = [...bar.children];
    expect(cells[0]!.getAttribute('aria-label')).toBe('Open sidebar');
    expect(cells[1]!.textContent).toBe('Title');
    expect((cells[2] as HTMLElement).style.flex).toMatch(/^1/);
    expect(cells[3]!.getAttribute('aria-pressed')).toBe('true');
    expect(cells[4]!.hasAttribute('data-right')).toBe(true);
    act(() => (cells[3] as HTMLButtonElement).click());
    expect(onToggle).toHaveBeenCalledTimes(1);
    act(() => (cells[0] as HTMLButtonElement).click());
    expect(onOpenSidebar).toHaveBeenCalledTimes(1);
  });

  it('has no sidebar button on the desktop and an unpressed toggle while the pane is hidden', () => {
    view.render(<ChatHeaderBar title="T" showMemberPane={false} onToggleMemberPane={() => undefined} />);
    expect(view.container.querySelector('button[aria-label="Open sidebar"]')).toBeNull();
    expect(view.container.querySelector('button[aria-pressed]')!.getAttribute('aria-pressed')).toBe('false');
  });
});

describe('ChannelHeader', () => {
  const view = useTestRoot();

  function show(channel: Channel | null) {
    view.render(
      inKit(
        <ChannelHeader channel={channel} serverUrl="https://alpha.example" showMemberPane={false} onToggleMemberPane={() => undefined} />,
      ),
    );
  }

  it('shows "# " and the name, then the description, and the connection quality', () => {
    show(GENERAL);
    const header = view.container.querySelector('header')!;
    expect(header.textContent).toContain('# general');
    expect(header.textContent).toContain('Talk about anything');
    expect(header.querySelector('button[aria-label="Connection quality"]')).not.toBeNull();
    expect(trackers[0]!.url).toBe('https://alpha.example');
  });

  it("shows this server's login problem below the bar, and no other server's", () => {
    resetLoginProblemsForTests();
    reportLoginProblem('https://other.example', 'Login failed: other');
    show(null);
    expect(view.container.querySelector('[role="alert"]')).toBeNull();
    act(() => reportLoginProblem('https://alpha.example', 'Login failed: too long'));
    expect(view.container.querySelector('[role="alert"]')?.textContent).toBe('Login failed: too long');
    act(() => clearLoginProblem('https://alpha.example'));
    expect(view.container.querySelector('[role="alert"]')).toBeNull();
    resetLoginProblemsForTests();
  });

  it('draws the channel name direction-isolated, the text unchanged', () => {
    show({ ...GENERAL, name: OVERRIDE_NAME });
    expect(isolatedTexts(view.container)).toEqual([OVERRIDE_NAME]);
    expect(view.container.querySelector('header')!.textContent).toContain(`# ${OVERRIDE_NAME}`);
  });

  it('shows "No description" when the channel has none', () => {
    show({ ...GENERAL, description: undefined });
    expect(view.container.textContent).toContain('No description');
    show({ ...GENERAL, description: '' });
    expect(view.container.textContent).toContain('No description');
  });
});
