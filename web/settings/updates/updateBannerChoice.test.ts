import { describe, expect, it } from 'vitest';
import { chooseUpdateBanner, type UpdateBannerInput } from './updateBannerChoice';

const NONE: UpdateBannerInput = {
  availableVersion: null,
  installing: false,
  serverUpdateAvailable: false,
  serverLatestVersion: null,
  serverUpdating: false,
  serverUpdateDone: null,
};

describe('chooseUpdateBanner', () => {
  it.each<[string, Partial<UpdateBannerInput>, string | null, string | undefined]>([
    ['nothing to offer', {}, null, undefined],
    ['program update offered', { availableVersion: '1.13.0' }, 'Update available — v1.13.0', 'Install & Restart'],
    ['program update installing', { availableVersion: '1.13.0', installing: true }, 'Installing update…', undefined],
    ['server update with version', { serverUpdateAvailable: true, serverLatestVersion: '2.1' }, 'Server update available — v2.1', 'Update Server'],
    ['server update without version', { serverUpdateAvailable: true }, 'Server update available', 'Update Server'],
    ['server updating', { serverUpdateAvailable: true, serverLatestVersion: '2.1', serverUpdating: true }, 'Updating server… — v2.1', undefined],
    ['done beats the program update', { serverUpdateDone: '2.1', availableVersion: '1.13.0' }, 'Server updated — now running v2.1', 'Dismiss'],
    ['program update beats the server', { availableVersion: '1.13.0', serverUpdateAvailable: true }, 'Update available — v1.13.0', 'Install & Restart'],
  ])('%s', (_name, input, text, button) => {
    const choice = chooseUpdateBanner({ ...NONE, ...input });
    expect(choice?.text ?? null).toBe(text);
    expect(choice?.button?.label).toBe(button);
  });
});
