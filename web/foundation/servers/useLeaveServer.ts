import { useCallback } from 'react';
import { useIdentity } from '../identity/IdentityGate';
import { authedFetch } from '../session/apiClient';
import { useAppStore } from '../store/appStore';
import type { ServerEntry } from '../model';

/**
 * Tells the server the user leaves, then forgets the entry. A server that removed the user is not
 * asked: it no longer takes the user's requests. When the server cannot be told, the entry stays
 * so the user can try again.
 */
export async function leaveServer(entry: ServerEntry, deleteServer: (url: string) => void): Promise<boolean> {
  if (!entry.kicked) {
    try {
      const response = await authedFetch(entry.url, '/leave', { method: 'POST' });
      if (!response.ok) {
        console.error('Failed to leave server:', response.status);
        return false;
      }
    } catch (error) {
      console.error('Failed to leave server:', error);
      return false;
    }
  }
  const store = useAppStore.getState();
  if (store.activeServerUrl === entry.url) store.setActiveServerUrl(null);
  deleteServer(entry.url);
  return true;
}

export function useLeaveServer(): (entry: ServerEntry) => Promise<boolean> {
  const { deleteServer } = useIdentity();
  return useCallback((entry: ServerEntry) => leaveServer(entry, deleteServer), [deleteServer]);
}
