// The palette, in two halves. Here: colours and sizes for inline styles; most colours are the UI
// kit's CSS variables, with the dark theme's values as fallbacks for views drawn outside its
// provider. In theme.css: the tokens of the two themes (--color, --background, ...), switched by
// the theme class on the document element.

/** Steps of the font scale, in pixels. */
export const FONT_SIZE = { 2: 13, 3: 14, 4: 15, 10: 44 } as const;

export const COLOR = {
  text: 'var(--mantine-color-text, #c9c9c9)',
  muted: 'var(--mantine-color-dimmed, #828282)',
  background: 'var(--mantine-color-body, #242424)',
  border: 'var(--mantine-color-default-border, #424242)',
  raised: 'var(--mantine-color-default, #2e2e2e)',
  raisedHover: 'var(--mantine-color-default-hover, #3b3b3b)',
  faint: 'rgba(255,255,255,0.06)',
  link: 'var(--mantine-color-blue-4, #4dabf7)',
  blue: 'var(--mantine-color-blue-4, #4dabf7)',
  lightBlue: 'rgba(34, 139, 230, 0.18)',
  purple: 'var(--mantine-color-grape-4, #da77f2)',
  lightPurple: 'rgba(190, 75, 219, 0.18)',
  yellow: 'var(--mantine-color-yellow-5, #fcc419)',
  lightYellow: 'rgba(250, 176, 5, 0.12)',
  green: 'var(--mantine-color-green-5, #51cf66)',
  red: 'var(--mantine-color-red-6, #fa5252)',
  grey: 'var(--mantine-color-gray-6, #868e96)',
  primary: 'var(--mantine-color-indigo-6, #4c6ef5)',
  online: 'var(--mantine-color-green-6, #40c057)',
} as const;

export const MONOSPACE = 'ui-monospace, "DejaVu Sans Mono", Menlo, Consolas, monospace';

/**
 * The theme tokens of theme.css as the shell, the menus and the voice views draw them, each with
 * its fallback. Some names are set by no theme (--mutedColor, --color1, --color3, --green10,
 * --colorDanger, --colorDangerBackground): for those the fallback is what shows.
 */
export const TOKEN = {
  text: 'var(--color, #eeeeee)',
  textShort: 'var(--color, #eee)',
  secondaryText: 'var(--colorSecondary, #a0a0a0)',
  mutedText: 'var(--mutedColor, #9ca3af)',
  panel: 'var(--color1, #111)',
  menu: 'var(--color2, #1e1e1e)',
  tile: 'var(--color3, #222)',
  raised: 'var(--color4, #2a2a2a)',
  border: 'var(--borderColor, #333333)',
  borderShort: 'var(--borderColor, #333)',
  tileBorder: 'var(--borderColor, #444)',
  danger: 'var(--red10, #f44)',
  dangerHover: 'var(--red4, #3a1010)',
  louder: 'var(--green10, #22c55e)',
  problem: 'var(--colorDanger, #ed4245)',
  problemBackground: 'var(--colorDangerBackground, rgba(237, 66, 69, 0.15))',
  /** The UI kit's primary colour as the server rail fills it. */
  accent: 'var(--mantine-primary-color-filled, #4c6ef5)',
  /** The dimmed text of a region that failed to draw. */
  dimmed: 'var(--mantine-color-dimmed, #888)',
} as const;

/** Plain colours of the voice views and of signals (stats, levels, call buttons). */
export const SIGNAL = {
  green: '#22c55e',
  lime: '#84cc16',
  amber: '#f59e0b',
  red: '#ef4444',
  blue: '#3b82f6',
  grey: '#6b7280',
  lightGrey: '#9ca3af',
  paleGrey: '#e5e7eb',
} as const;

/** The server rail's colours: connection quality, a kicked or pending server, the add button. */
export const RAIL_COLOR = {
  green: '#3ba55d',
  lime: '#7ec729',
  amber: '#faa61a',
  red: '#ed4245',
  grey: '#72767d',
} as const;

/** Fixed colours that follow no theme: video surfaces, labels on them, the window controls. */
export const PLAIN = {
  white: '#fff',
  whiteLong: '#ffffff',
  black: '#000',
  nearBlack: '#111',
  label: '#888',
  windowControl: '#999',
  closeHover: '#c42b1c',
} as const;

/** See-through shades: backdrops, shadows, and light or dark washes over pictures. */
export const SHADE = {
  backdrop: 'rgba(0,0,0,0.55)',
  shadow: 'rgba(0,0,0,0.4)',
  panelShadow: 'rgba(0,0,0,0.35)',
  label: 'rgba(0,0,0,0.6)',
  lightWash: 'rgba(255,255,255,0.1)',
  frame: 'rgba(255,255,255,0.2)',
  faintText: 'rgba(255,255,255,0.4)',
  field: 'rgba(255, 255, 255, 0.06)',
  fieldBorder: 'rgba(255, 255, 255, 0.12)',
} as const;
