export const FONT_OPTIONS = [
  { key: 'inter', label: 'Inter', stack: '"Inter", system-ui, sans-serif' },
  { key: 'outfit', label: 'Outfit', stack: '"Outfit", system-ui, sans-serif' },
  { key: 'poppins', label: 'Poppins', stack: '"Poppins", system-ui, sans-serif' },
  { key: 'quicksand', label: 'Quicksand', stack: '"Quicksand", system-ui, sans-serif' },
] as const;

export type FontOption = (typeof FONT_OPTIONS)[number];

/** An unknown key (e.g. a font removed since it was saved) falls back to the first option. */
export function fontStackFor(key: string): string {
  return (FONT_OPTIONS.find((option) => option.key === key) ?? FONT_OPTIONS[0]).stack;
}
