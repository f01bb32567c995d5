import { beforeEach, describe, expect, it } from 'vitest';
import { inKit } from '../../../foundation/testing/railTestKit';
import { resetStore } from '../../../foundation/testing/rootTestKit';
import { useTestRoot } from '../../../foundation/testing/testRoot';
import type { Reaction } from '../../../foundation/model';
import { REACTIONS_SHOWN, ReactionBar } from './ReactionBar';

const ME = 'M'.repeat(43);
const view = useTestRoot();

beforeEach(() => resetStore());

function show(reactions: Reaction[]) {
  view.render(inKit(<ReactionBar reactions={reactions} serverUrl="https://chat.example" identity={{ publicKey: ME }} onReact={() => undefined} />));
  return {
    chips: [...view.container.querySelectorAll<HTMLElement>('[data-reaction]')].map((chip) => chip.dataset.reaction),
    more: view.container.querySelector('[data-reactions-more]')?.textContent ?? null,
  };
}

const reactions = (count: number): Reaction[] => Array.from({ length: count }, (_, i) => ({ emoji: `e${i}`, count: 1, users: [ME] }));

describe('ReactionBar', () => {
  it.each<[number, number, string | null]>([
    [3, 3, null],
    [REACTIONS_SHOWN, REACTIONS_SHOWN, null],
    [REACTIONS_SHOWN + 1, REACTIONS_SHOWN, '+1 more'],
    [10_000, REACTIONS_SHOWN, '+9,980 more'],
  ])('with %i reactions draws %i chips and sums up the rest (%s)', (count, chips, more) => {
    const drawn = show(reactions(count));
    expect(drawn.chips).toEqual(reactions(chips).map((r) => r.emoji));
    expect(drawn.more).toBe(more);
  });
});
