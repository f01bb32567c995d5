import { Tooltip } from '@mantine/core';
import type { ReactNode } from 'react';
import { PLACEHOLDER_AVATAR } from '../../ui';

/** A person's picture, or the placeholder when they have none. */
export function DmAvatar({ pfp, size }: { pfp: string | null | undefined; size: number }) {
  return (
    <img
      src={pfp || PLACEHOLDER_AVATAR}
      alt=""
      width={size}
      height={size}
      style={{ width: size, height: size, borderRadius: '50%', objectFit: 'cover', flexShrink: 0, display: 'block' }}
    />
  );
}

/** An icon that explains itself on hover; the tip is also its accessible name. */
export function TipIcon({ tip, children }: { tip: string; children: ReactNode }) {
  return (
    <Tooltip label={tip} withArrow>
      <span role="img" aria-label={tip} style={{ display: 'inline-flex', alignItems: 'center', flexShrink: 0 }}>
        {children}
      </span>
    </Tooltip>
  );
}
