// Checks that names another person chose are drawn direction-isolated.

/** A name with a right-to-left override inside: drawn inline it would reorder what follows. */
export const OVERRIDE_NAME = 'evil\u202Egpj.exe';

/** The texts of every direction-isolated element under `root`. */
export function isolatedTexts(root: ParentNode): string[] {
  return [...root.querySelectorAll('bdi')].map((element) => element.textContent ?? '');
}
