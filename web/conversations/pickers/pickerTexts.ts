// The texts of the emoji and GIF pickers.

export const STANDARD_TAB = '😊 Standard';
export const EMOJI_SEARCH_PLACEHOLDER = 'Search emoji…';
export const NO_CUSTOM_EMOJIS = 'No custom emojis yet';
export const GIF_SEARCH_PLACEHOLDER = 'Search KLIPY';
export const TRENDING_TAB = 'Trending';
export const SEARCH_TAB = 'Search';
export const SAVED_TAB = '★ Saved';
export const ADD_FAVOURITE = 'Add to favourites';
export const REMOVE_FAVOURITE = 'Remove from favourites';
export const GIF_ATTRIBUTION = 'Powered by Klipy';

/** "✨ Server", with the number of custom emojis in brackets when there is at least one. */
export function serverTabLabel(count: number): string {
  return count > 0 ? `✨ Server (${count})` : '✨ Server';
}

/** How a custom emoji is written into a message, and its title in the grid. */
export function customEmojiText(name: string): string {
  return `:${name}:`;
}
