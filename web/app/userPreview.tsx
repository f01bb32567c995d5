import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { PageShell } from '../foundation/shell/PageShell';
import { UserPreviewPage, userIdFromPath } from '../foundation/shell/UserPreviewPage';

const container = document.getElementById('root');
if (!container) throw new Error('The page has no #root element');

createRoot(container).render(
  <StrictMode>
    <PageShell>
      <UserPreviewPage id={userIdFromPath(window.location.pathname)} />
    </PageShell>
  </StrictMode>,
);
