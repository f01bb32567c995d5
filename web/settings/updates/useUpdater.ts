// The update view-model: the program's own update through the host, and the active chat server's
// update through its administration endpoints. Every view that uses it keeps its own copy of the
// local fields; the server's update state lives in the store so it outlives the view.

import { useCallback, useEffect, useRef, useState } from 'react';
import { invokeHost, isDesktopHost } from '../../foundation/host/hostBridge';
import { authedFetch } from '../../foundation/session/apiClient';
import type { ServerUpdateStatus } from '../../foundation/model';
import { useAppStore } from '../../foundation/store/appStore';
import { useHasPermission } from '../../admin/permissions/permissions';
import { parseUpdateStatus, RESTART_PATH, runServerUpdate, STATUS_PATH } from './serverUpdateFlow';

export interface Updater {
  availableVersion: string | null;
  installing: boolean;
  installUpdate(): void;
  serverUpdateAvailable: boolean;
  serverLatestVersion: string | null;
  serverUpdating: boolean;
  serverUpdateDone: string | null;
  dismissServerUpdateDone(): void;
  installServerUpdate(): void;
}

const NO_STATUS: ServerUpdateStatus = { updating: false, doneVersion: null };

export function useUpdater(): Updater {
  const activeServerUrl = useAppStore((s) => s.activeServerUrl) || null;
  const status = useAppStore((s) => (activeServerUrl ? s.serverUpdateStatus[activeServerUrl] : undefined)) ?? NO_STATUS;
  const mayUpdate = useHasPermission(activeServerUrl, 'update_server');

  const [availableVersion, setAvailableVersion] = useState<string | null>(null);
  const [installing, setInstalling] = useState(false);
  const [serverUpdateAvailable, setServerUpdateAvailable] = useState(false);
  const [serverLatestVersion, setServerLatestVersion] = useState<string | null>(null);

  // The status read sets this view's fields even after it is gone; React ignores that quietly.
  const setters = useRef({ setServerUpdateAvailable, setServerLatestVersion });

  useEffect(() => {
    if (!isDesktopHost) return;
    invokeHost('check_for_update').then(
      (version) => {
        if (typeof version === 'string' && version !== '') setAvailableVersion(version);
      },
      (reason: unknown) => console.error('[updater] check_for_update failed:', reason),
    );
  }, []);

  const readStatus = useCallback(async (serverUrl: string): Promise<string | null> => {
    try {
      const response = await authedFetch(serverUrl, STATUS_PATH);
      if (!response.ok) return null;
      const info = parseUpdateStatus(await response.json());
      setters.current.setServerUpdateAvailable(info.updateAvailable);
      setters.current.setServerLatestVersion(info.latestVersion);
      return info.currentVersion;
    } catch (error) {
      console.error('[updater] server update-status check failed:', error);
      return null;
    }
  }, []);

  useEffect(() => {
    if (!activeServerUrl || !mayUpdate) {
      setServerUpdateAvailable(false);
      setServerLatestVersion(null);
      return;
    }
    void readStatus(activeServerUrl);
  }, [activeServerUrl, mayUpdate, readStatus]);

  const installUpdate = useCallback(() => {
    setInstalling(true);
    // On success the program ends and no answer arrives. An answer of null means the feed has no
    // newer release any more, so nothing is being installed: the banner goes back to its offer.
    invokeHost('install_update').then(
      () => setInstalling(false),
      () => setInstalling(false),
    );
  }, []);

  const dismissServerUpdateDone = useCallback(() => {
    if (activeServerUrl) useAppStore.getState().setServerUpdateStatus(activeServerUrl, NO_STATUS);
  }, [activeServerUrl]);

  const installServerUpdate = useCallback(() => {
    const serverUrl = activeServerUrl;
    if (!serverUrl) return;
    void runServerUpdate({
      readStatus: () => readStatus(serverUrl),
      requestRestart: async () => (await authedFetch(serverUrl, RESTART_PATH, { method: 'POST' })).ok,
      setStatus: (next) => useAppStore.getState().setServerUpdateStatus(serverUrl, next),
      now: () => Date.now(),
      schedule: (run, ms) => void setTimeout(run, ms),
      log: (message, error) => console.error(message, error),
    });
  }, [activeServerUrl, readStatus]);

  return {
    availableVersion,
    installing,
    installUpdate,
    serverUpdateAvailable,
    serverLatestVersion,
    serverUpdating: status.updating,
    serverUpdateDone: status.doneVersion,
    dismissServerUpdateDone,
    installServerUpdate,
  };
}
