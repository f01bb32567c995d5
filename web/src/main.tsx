import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { hostBridgeGlobal } from '../foundation/host/hostGlobal';
import { RouteSwitch } from '../foundation/root/RouteSwitch';
import { PageShell } from '../foundation/shell/PageShell';

const container = document.getElementById('root');
if (!container) {
  throw new Error('The page has no #root element');
}

// Only a program started for automated tests offers the page's test hooks.
if (hostBridgeGlobal()?.automation === true) {
  void import('../foundation/automation')
    .then(({ installAutomationHooks }) => installAutomationHooks())
    .then(() => import('../messages/automation'))
    .then(({ installMessageAutomationHooks }) => installMessageAutomationHooks());
}

createRoot(container).render(
  <StrictMode>
    <PageShell>
      <RouteSwitch />
    </PageShell>
  </StrictMode>,
);
