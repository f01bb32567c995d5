import type { ButtonHTMLAttributes, CSSProperties } from 'react';
import { useHover } from './useHover';

export interface HoverButtonProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, 'style'> {
  style: CSSProperties;
  /** Laid over the style while the pointer is on the button. */
  hoverStyle: CSSProperties;
}

/** A button whose look changes while the pointer is on it; `type="button"` unless told otherwise. */
export function HoverButton({ style, hoverStyle, onMouseEnter, onMouseLeave, ...rest }: HoverButtonProps) {
  const [hovered, hover] = useHover();
  return (
    <button
      type="button"
      {...rest}
      onMouseEnter={(event) => {
        hover.onMouseEnter();
        onMouseEnter?.(event);
      }}
      onMouseLeave={(event) => {
        hover.onMouseLeave();
        onMouseLeave?.(event);
      }}
      style={hovered ? { ...style, ...hoverStyle } : style}
    />
  );
}
