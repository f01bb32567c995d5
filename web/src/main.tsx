import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from '../foundation/App';
import { hostBridgeGlobal } from '../foundation/host/hostBridge';
import { IdentityGate } from '../foundation/identity/IdentityGate';
import { PageShell } from '../foundation/shell/PageShell';

const container = document.getElementById('root');
if (!container) {
  throw new Error('The page has no #root element');
}

// Only a program started for automated tests offers the page's test hooks.
if (hostBridgeGlobal()?.automation === true) {
  void import('../foundation/automation').then(({ installAutomationHooks }) => installAutomationHooks());
}

createRoot(container).render(
  <StrictMode>
    <PageShell>
      <IdentityGate>
        <App />
      </IdentityGate>
    </PageShell>
  </StrictMode>,
);
