// Text that another person chose (a server, channel, role or member name) may carry direction
// marks or overrides (U+202E and the like). Drawn inline, they would reorder the text around it:
// "evil" before "gpj.exe" would read "livegpj.exe". Every such name is drawn in its own
// direction-isolated box, so its marks act inside it alone. The text itself is left unchanged.
import type { CSSProperties, ReactNode } from 'react';

export interface IsolateProps {
  children?: ReactNode;
  className?: string;
  style?: CSSProperties;
  title?: string;
}

/** A `<bdi>`: isolated from the surrounding text's direction, with its own direction found from its content. */
export function Isolate({ children, className, style, title }: IsolateProps) {
  return (
    <bdi className={className} style={style} title={title} data-isolate="">
      {children}
    </bdi>
  );
}
