import { describe, expect, it } from 'vitest';
import { indexOfId, mountedRange, needsRecentre, rowsInView } from './mountWindow';

const range = (start: number, end: number) => ({ start, end });

describe('mountedRange', () => {
  it.each([
    ['a small channel mounts every rendered row', range(70, 120), 80, range(70, 120)],
    ['exactly the cap mounts everything', range(0, 300), null, range(0, 300)],
    ['without a focus, the newest rows', range(0, 1_000), null, range(700, 1_000)],
    ['a focus in the middle is centred', range(0, 1_000), 500, range(350, 650)],
    ['a focus near the top stops at the first rendered row', range(100, 1_000), 120, range(100, 400)],
    ['a focus near the end stops at the last row', range(0, 1_000), 990, range(700, 1_000)],
    ['a focus above the rendered rows is taken as the first one', range(400, 1_000), 5, range(400, 700)],
    ['a focus beyond the end is taken as the last one', range(0, 1_000), 5_000, range(700, 1_000)],
  ])('%s', (_case, rendered, focus, expected) => {
    expect(mountedRange(rendered, focus, 300)).toEqual(expected);
  });
});

describe('needsRecentre', () => {
  it.each([
    ['everything mounted', range(0, 100), range(0, 100), range(0, 10), false],
    ['the view nears unmounted rows above', range(350, 650), range(0, 1_000), range(399, 420), true],
    ['the view is 50 rows from unmounted rows above', range(350, 650), range(0, 1_000), range(400, 420), false],
    ['the view nears the first rendered row, nothing unmounted above', range(0, 300), range(0, 1_000), range(0, 20), false],
    ['the view nears unmounted rows below', range(350, 650), range(0, 1_000), range(580, 601), true],
    ['the view nears the end, nothing unmounted below', range(700, 1_000), range(0, 1_000), range(980, 1_000), false],
    ['the view is inside the spacer above', range(350, 650), range(0, 1_000), range(10, 20), true],
  ])('%s', (_case, mounted, rendered, inView, expected) => {
    expect(needsRecentre(mounted, rendered, inView, 50)).toBe(expected);
  });
});

describe('rowsInView', () => {
  const heights = [40, 60, 40, 100, 40];
  // rows start at 44: [44,84) [84,144) [144,184) [184,284) [284,324)
  it.each([
    ['the top of the list', 0, 100, range(0, 2)],
    ['a view starting on a row boundary', 84, 184, range(1, 3)],
    ['a view inside one tall row', 200, 250, range(3, 4)],
    ['the end of the list', 290, 600, range(4, 5)],
    ['past the end', 400, 600, range(4, 5)],
    ['the beginning line only', 0, 30, range(0, 1)],
  ])('%s', (_case, top, bottom, expected) => {
    expect(rowsInView(heights, 44, top, bottom)).toEqual(expected);
  });

  it('gives an empty range for no rows', () => {
    expect(rowsInView([], 44, 0, 100)).toEqual(range(0, 0));
  });
});

describe('indexOfId', () => {
  const messages = [{ id: 5 }, { id: 9 }, { id: 2 }];
  it.each([
    [5, 0],
    [2, 2],
    [7, undefined],
  ])('%i -> %s', (id, expected) => {
    expect(indexOfId(messages, id)).toBe(expected);
  });
});
