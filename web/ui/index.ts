// The shared look of the client: the palette, the placeholder picture and hover handling. It
// imports no other folder of the project, so every folder may use it.
export { COLOR, FONT_SIZE, MONOSPACE } from './theme';
export { PLACEHOLDER_AVATAR } from './placeholderAvatar';
export { useHover, type HoverHandlers } from './useHover';
export { HoverButton, type HoverButtonProps } from './HoverButton';
