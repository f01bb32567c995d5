// The page body: the Log Browser in its window, the chat application in every other.

import { useState } from 'react';
import { hostBridgeGlobal } from '../host/hostGlobal';
import { IdentityGate } from '../identity/IdentityGate';
import { RegionBoundary } from '../shell/RegionBoundary';
import { AppRoot } from './AppRoot';
import { useRootSlots } from './rootSlots';
import { chooseRoute } from './routeChoice';

/** The window's label from the host bridge; null outside the desktop program. */
function windowLabel(): string | null {
  try {
    return hostBridgeGlobal()?.windowLabel ?? null;
  } catch {
    return null;
  }
}

export function RouteSwitch() {
  // The bridge is injected before the page's scripts run, so the label and the query are both
  // known at the first drawing and no window ever starts the wrong application.
  const [route] = useState(() => chooseRoute(windowLabel(), window.location.search));
  const { userInteraction: UserInteraction, logBrowser: LogBrowser } = useRootSlots();

  if (route === 'log-browser') {
    return (
      <IdentityGate>
        <div data-region="log-browser">{LogBrowser && <LogBrowser />}</div>
      </IdentityGate>
    );
  }
  return (
    <IdentityGate>
      <RegionBoundary region="app-root">
        {UserInteraction ? (
          <UserInteraction>
            <AppRoot />
          </UserInteraction>
        ) : (
          <AppRoot />
        )}
      </RegionBoundary>
    </IdentityGate>
  );
}
