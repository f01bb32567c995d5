// Checks of the X11 helpers' parsers on recorded tool output. Needs no display.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import {
  decodeXpropString,
  decoratedFromMotifHints,
  parseRootChildren,
  parseWindowInfo,
  parseXprop,
  parseXpropStrings,
  windowIdHex,
} from './x11.mjs';

describe('x11 parsers', () => {
  it('reads xprop properties, names and classes', () => {
    const props = parseXprop(
      [
        '_NET_WM_NAME(UTF8_STRING) = "D\\303\\251cor\\303\\251e \\"q\\""',
        'WM_NAME:  not found.',
        'WM_CLASS(STRING) = "vostral", "Vostral"',
        '_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x2, 0x0, 0x0, 0x0, 0x0',
      ].join('\n'),
    );
    assert.equal(props.WM_NAME, undefined);
    assert.deepEqual(parseXpropStrings(props._NET_WM_NAME), ['Décorée "q"']);
    assert.deepEqual(parseXpropStrings(props.WM_CLASS), ['vostral', 'Vostral']);
    assert.equal(props._MOTIF_WM_HINTS, '0x2, 0x0, 0x0, 0x0, 0x0');
    assert.equal(decodeXpropString('Décorée'), 'Décorée');
  });

  it('tells decorated windows from frameless ones', () => {
    assert.equal(decoratedFromMotifHints(undefined), true);
    assert.equal(decoratedFromMotifHints('0x2, 0x0, 0x0, 0x0, 0x0'), false);
    assert.equal(decoratedFromMotifHints('0x2, 0x0, 0x1, 0x0, 0x0'), true);
    assert.equal(decoratedFromMotifHints('0x1, 0x0, 0x0, 0x0, 0x0'), true);
  });

  it('reads the root children and a window geometry', () => {
    const children = parseRootChildren(
      [
        'xwininfo: Window id: 0x3a5 (the root window) (has no name)',
        '',
        '  Root window id: 0x3a5 (the root window) (has no name)',
        '  Parent window id: 0x0 (none)',
        '     3 children:',
        '     0x200007 "Frameless": ("gtkprobe" "Gtkprobe")  400x300+100+50  +100+50',
        '     0x200003 "Caf\\303\\251": ("gtkprobe" "Gtkprobe")  300x200+0+0  +0+0',
        '     0x200001 (has no name): ()  1x1+-1+-1  +-1+-1',
      ].join('\n'),
    );
    assert.deepEqual(children, [
      { id: '0x200007', name: 'Frameless' },
      { id: '0x200003', name: 'Café' },
      { id: '0x200001', name: null },
    ]);
    const info = parseWindowInfo(
      [
        '  Absolute upper-left X:  100',
        '  Absolute upper-left Y:  -5',
        '  Relative upper-left X:  100',
        '  Width: 400',
        '  Height: 300',
        '  Map State: IsViewable',
      ].join('\n'),
    );
    assert.deepEqual(info, { x: 100, y: -5, width: 400, height: 300, mapState: 'IsViewable' });
  });

  it('formats window ids as xprop prints them', () => {
    assert.equal(windowIdHex(2097159), '0x200007');
    assert.equal(windowIdHex('2097159'), '0x200007');
    assert.equal(windowIdHex('0x200007'), '0x200007');
    assert.throws(() => windowIdHex('nope'), TypeError);
  });
});
