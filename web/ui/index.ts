// The shared look of the client: the palette, the placeholder picture and hover handling. It
// imports no other folder of the project, so every folder may use it.
export { COLOR, FONT_SIZE, MONOSPACE, PLAIN, RAIL_COLOR, SHADE, SIGNAL, TOKEN } from './theme';
export { PLACEHOLDER_AVATAR } from './placeholderAvatar';
export { useHover, type HoverHandlers } from './useHover';
export { HoverButton, type HoverButtonProps } from './HoverButton';
