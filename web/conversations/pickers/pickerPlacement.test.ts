import { describe, expect, it } from 'vitest';
import { emojiPickerPosition, gifPickerPosition } from './pickerPlacement';

const rect = (left: number, top: number, width = 40) => ({ left, top, width, right: left + width });

describe('emojiPickerPosition', () => {
  it('puts the bottom edge 6 px above the button and the right edges together', () => {
    expect(emojiPickerPosition(rect(900, 700, 36))).toEqual({ top: 700 - 6 - 280, left: 936 - 288 });
  });
});

describe('gifPickerPosition', () => {
  it.each([
    ['centred above the button', rect(500, 700), 1200, { top: 292, left: 350 }],
    ['kept 8 px from the left edge', rect(20, 700), 1200, { top: 292, left: 8 }],
    ['kept 8 px from the right edge', rect(1150, 700), 1200, { top: 292, left: 852 }],
    ['kept 8 px from the top', rect(500, 300), 1200, { top: 8, left: 350 }],
  ])('%s', (_case, anchor, windowWidth, expected) => {
    expect(gifPickerPosition(anchor, windowWidth)).toEqual(expected);
  });
});
