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
} as const;

export const MONOSPACE = 'ui-monospace, "DejaVu Sans Mono", Menlo, Consolas, monospace';
