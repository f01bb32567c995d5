// X11 helpers for end-to-end tests, over xwininfo, xprop, xdotool and ImageMagick's import.
// They read the display named by DISPLAY (scripts/headless.sh provides an Xvfb one, with no
// window manager: top-level windows are the root window's direct children there).

import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { setTimeout as sleep } from 'node:timers/promises';

const run = promisify(execFile);

/** Motif hint flag saying the decorations field is set. */
const MWM_HINTS_DECORATIONS = 0x2;

async function tool(command, args, { allowFailure = false } = {}) {
  try {
    const { stdout } = await run(command, args, {
      env: { ...process.env, LC_ALL: 'C.UTF-8' },
      maxBuffer: 16 * 1024 * 1024,
    });
    return stdout;
  } catch (error) {
    if (allowFailure) return null;
    const detail = (error.stderr || error.message || '').toString().trim();
    throw new Error(`${command} ${args.join(' ')} failed: ${detail}`);
  }
}

/** A window id as xprop/xdotool print it ("0x1a00005") from a number or such a text. */
export function windowIdHex(id) {
  const n = typeof id === 'number' ? id : Number.parseInt(String(id), String(id).startsWith('0x') ? 16 : 10);
  if (!Number.isSafeInteger(n) || n <= 0) throw new TypeError(`not a window id: ${id}`);
  return `0x${n.toString(16)}`;
}

/**
 * Decodes one xprop quoted text (the text between the quotes, with C escapes such as \" \\ \n
 * and octal byte escapes \303\251) into a JavaScript string, taking the bytes as UTF-8.
 */
export function decodeXpropString(body) {
  const bytes = [];
  for (let i = 0; i < body.length; i += 1) {
    const c = body[i];
    if (c === '\\' && i + 1 < body.length) {
      const next = body[i + 1];
      const octal = /^[0-7]{1,3}/.exec(body.slice(i + 1, i + 4));
      if (octal) {
        bytes.push(Number.parseInt(octal[0], 8) & 0xff);
        i += octal[0].length;
        continue;
      }
      const simple = { n: '\n', t: '\t', r: '\r', '"': '"', '\\': '\\' }[next];
      bytes.push(...Buffer.from(simple ?? next, 'utf8'));
      i += 1;
      continue;
    }
    bytes.push(...Buffer.from(c, 'utf8'));
  }
  return Buffer.from(bytes).toString('utf8');
}

/** The quoted texts of one xprop value, e.g. `"vostral", "Vostral"` -> ["vostral", "Vostral"]. */
export function parseXpropStrings(value) {
  const out = [];
  for (const match of value.matchAll(/"((?:[^"\\]|\\.)*)"/g)) out.push(decodeXpropString(match[1]));
  return out;
}

/**
 * Parses `xprop -id W NAME...` output into { NAME: raw value text } (absent properties omitted).
 * Lines look like `WM_NAME(STRING) = "Vostral"` or `_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x2, 0x0, ...`.
 */
export function parseXprop(output) {
  const props = {};
  for (const line of output.split('\n')) {
    const match = /^([A-Za-z_][A-Za-z0-9_]*)(?:\([^)]*\))?\s*(?:=|:)\s?(.*)$/.exec(line);
    if (!match) continue;
    const [, name, value] = match;
    if (/not found\.?$|no such atom/i.test(value)) continue;
    props[name] = value.trim();
  }
  return props;
}

/**
 * Whether a window asks to be decorated, from its _MOTIF_WM_HINTS value text (undefined when
 * the property is absent: a window without the hint is decorated).
 * Fields: flags, functions, decorations, input mode, status.
 */
export function decoratedFromMotifHints(value) {
  if (value === undefined || value === null || value === '') return true;
  const fields = value.split(',').map((field) => Number.parseInt(field.trim(), field.trim().startsWith('0x') ? 16 : 10));
  const [flags = 0, , decorations = 1] = fields;
  if ((flags & MWM_HINTS_DECORATIONS) === 0) return true;
  return decorations !== 0;
}

/**
 * Parses `xwininfo -root -children` output into [{ id, name }] of the root's children.
 * Child lines look like `     0x1a00005 "Vostral": ("vostral" "Vostral")  800x600+0+0  +0+0`
 * or `     0x1a00001 (has no name): ()  1x1+-1+-1  +-1+-1`.
 */
export function parseRootChildren(output) {
  const children = [];
  for (const line of output.split('\n')) {
    const match = /^\s+(0x[0-9a-f]+)\s+(?:"((?:[^"\\]|\\.)*)"|\(has no name\))/i.exec(line);
    if (match) children.push({ id: match[1], name: match[2] === undefined ? null : decodeXpropString(match[2]) });
  }
  return children;
}

/** Parses `xwininfo -id W` output into { x, y, width, height, mapState }. */
export function parseWindowInfo(output) {
  const number = (label) => {
    const match = new RegExp(`${label}:\\s*(-?\\d+)`).exec(output);
    return match ? Number(match[1]) : null;
  };
  const mapState = /Map State:\s*(\w+)/.exec(output)?.[1] ?? null;
  return {
    x: number('Absolute upper-left X'),
    y: number('Absolute upper-left Y'),
    width: number('Width'),
    height: number('Height'),
    mapState,
  };
}

/**
 * Everything known of one window: { id, name, wmClass, x, y, width, height, viewable,
 * decorated, type, transientFor }. Name is _NET_WM_NAME, else WM_NAME, else null.
 */
export async function windowInfo(id) {
  const hex = windowIdHex(id);
  const [geometryText, propsText] = await Promise.all([
    tool('xwininfo', ['-id', hex]),
    tool('xprop', ['-id', hex, '_NET_WM_NAME', 'WM_NAME', 'WM_CLASS', '_MOTIF_WM_HINTS', '_NET_WM_WINDOW_TYPE', 'WM_TRANSIENT_FOR']),
  ]);
  const geometry = parseWindowInfo(geometryText);
  const props = parseXprop(propsText);
  const name = parseXpropStrings(props._NET_WM_NAME ?? '')[0] ?? parseXpropStrings(props.WM_NAME ?? '')[0] ?? null;
  const transient = /window id # (0x[0-9a-f]+)/i.exec(props.WM_TRANSIENT_FOR ?? '')?.[1] ?? null;
  return {
    id: hex,
    name,
    wmClass: parseXpropStrings(props.WM_CLASS ?? ''),
    x: geometry.x,
    y: geometry.y,
    width: geometry.width,
    height: geometry.height,
    viewable: geometry.mapState === 'IsViewable',
    decorated: decoratedFromMotifHints(props._MOTIF_WM_HINTS),
    motifHints: props._MOTIF_WM_HINTS ?? null,
    type: props._NET_WM_WINDOW_TYPE ?? null,
    transientFor: transient,
  };
}

/**
 * The visible top-level windows (viewable children of the root window), topmost first (the
 * order xwininfo lists them in). Windows without a name are left out unless { includeUnnamed: true }.
 */
export async function listWindows({ includeUnnamed = false } = {}) {
  const children = parseRootChildren(await tool('xwininfo', ['-root', '-children']));
  const infos = [];
  for (const child of children) {
    // A window can vanish between the listing and the query.
    const info = await windowInfo(child.id).catch(() => null);
    if (!info || !info.viewable) continue;
    if (!includeUnnamed && !info.name) continue;
    infos.push(info);
  }
  return infos;
}

/** The visible top-level windows whose name equals `name` (a string) or matches it (a RegExp). */
export async function findWindows(name) {
  const windows = await listWindows();
  return windows.filter((w) => (name instanceof RegExp ? name.test(w.name) : w.name === name));
}

/**
 * The active window: the window manager's _NET_ACTIVE_WINDOW where there is one, else the
 * top-level window that holds the keyboard focus. Null when none.
 */
export async function activeWindow() {
  let out = await tool('xdotool', ['getactivewindow'], { allowFailure: true });
  if (!out || !out.trim()) out = await tool('xdotool', ['getwindowfocus'], { allowFailure: true });
  const id = Number.parseInt((out ?? '').trim(), 10);
  if (!Number.isSafeInteger(id) || id <= 1) return null;
  return windowInfo(id).catch(() => null);
}

/** Waits until `predicate(windows)` answers a truthy value, and answers it. */
export async function waitForWindows(predicate, { timeoutMs = 10_000, intervalMs = 200, what = 'windows' } = {}) {
  const deadline = Date.now() + timeoutMs;
  let windows = [];
  for (;;) {
    windows = await listWindows().catch(() => []);
    const value = predicate(windows);
    if (value) return value;
    if (Date.now() > deadline) {
      const seen = windows.map((w) => `${w.id} ${JSON.stringify(w.name)} ${w.width}x${w.height}+${w.x}+${w.y}`);
      throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}; visible: ${seen.join('; ') || 'none'}`);
    }
    await sleep(intervalMs);
  }
}

/** Saves a PNG of the whole screen (the root window) at `path`. */
export async function screenshotRoot(path) {
  await tool('import', ['-display', process.env.DISPLAY ?? ':0', '-window', 'root', `png:${path}`]);
  return path;
}

/** Saves a PNG of one window at `path`. */
export async function screenshotWindow(id, path) {
  await tool('import', ['-display', process.env.DISPLAY ?? ':0', '-window', windowIdHex(id), `png:${path}`]);
  return path;
}
