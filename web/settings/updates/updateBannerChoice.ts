// Which one banner the update strip shows: a finished server update first, then the program's
// own update, then the server's.

export interface UpdateBannerInput {
  availableVersion: string | null;
  installing: boolean;
  serverUpdateAvailable: boolean;
  serverLatestVersion: string | null;
  serverUpdating: boolean;
  serverUpdateDone: string | null;
}

export type UpdateBannerAction = 'dismissServerUpdateDone' | 'installUpdate' | 'installServerUpdate';

export interface UpdateBannerChoice {
  kind: 'serverDone' | 'app' | 'server';
  colour: 'green' | 'blue';
  text: string;
  /** Absent while the update it would start is running. */
  button?: { label: string; action: UpdateBannerAction; highlighted: boolean };
}

export function chooseUpdateBanner(input: UpdateBannerInput): UpdateBannerChoice | null {
  if (input.serverUpdateDone !== null) {
    return {
      kind: 'serverDone',
      colour: 'green',
      text: `Server updated — now running v${input.serverUpdateDone}`,
      button: { label: 'Dismiss', action: 'dismissServerUpdateDone', highlighted: false },
    };
  }
  if (input.availableVersion !== null) {
    return {
      kind: 'app',
      colour: 'blue',
      text: input.installing ? 'Installing update…' : `Update available — v${input.availableVersion}`,
      button: input.installing ? undefined : { label: 'Install & Restart', action: 'installUpdate', highlighted: true },
    };
  }
  if (input.serverUpdateAvailable) {
    const base = input.serverUpdating ? 'Updating server…' : 'Server update available';
    return {
      kind: 'server',
      colour: 'blue',
      text: input.serverLatestVersion !== null ? `${base} — v${input.serverLatestVersion}` : base,
      button: input.serverUpdating ? undefined : { label: 'Update Server', action: 'installServerUpdate', highlighted: true },
    };
  }
  return null;
}
