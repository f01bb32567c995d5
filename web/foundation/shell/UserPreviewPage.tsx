// A starter page kept among the packaged files at /user/preview; nothing links to it.

export function userIdFromPath(pathname: string): string {
  const segments = pathname.split('/').filter(Boolean);
  const last = segments[segments.length - 1] ?? '';
  try {
    return decodeURIComponent(last.replace(/\.html$/, ''));
  } catch {
    return last;
  }
}

export function UserPreviewPage({ id }: { id: string }) {
  return (
    <main style={{ padding: 24, display: 'flex', flexDirection: 'column', gap: 12, alignItems: 'flex-start' }}>
      <p style={{ margin: 0 }}>User ID: {id}</p>
      <button type="button" onClick={() => window.location.assign('/')}>
        Go Home
      </button>
    </main>
  );
}
