import type { ReactNode } from 'react';
import { AppThemeProvider } from './AppThemeProvider';
import { WindowControlsBar } from './WindowControlsBar';

/** Every page of every window: the window controls, then the themed page. */
export function PageShell({ children }: { children: ReactNode }) {
  return (
    <>
      <WindowControlsBar />
      <AppThemeProvider>{children}</AppThemeProvider>
    </>
  );
}
