// The dialog's state: a code is being made, shown with its seconds left, run out, or failed.

export const CODE_LIFETIME_SECONDS = 120;

export interface DeviceSyncState<Image> {
  image: Image | null;
  code: string | null;
  secondsLeft: number;
  error: string | null;
  making: boolean;
}

export type DeviceSyncAction<Image> =
  | { type: 'start' }
  | { type: 'ready'; image: Image; code: string }
  | { type: 'failed'; message: string }
  | { type: 'tick' }
  | { type: 'close' };

/** Opening always makes a code, so a dialog that has none yet counts as making one: it never opens on "Code expired.". */
export function initialDeviceSyncState<Image>(): DeviceSyncState<Image> {
  return { image: null, code: null, secondsLeft: 0, error: null, making: true };
}

export function deviceSyncReducer<Image>(state: DeviceSyncState<Image>, action: DeviceSyncAction<Image>): DeviceSyncState<Image> {
  switch (action.type) {
    case 'start':
      return { ...state, image: null, code: null, error: null, making: true };
    case 'ready':
      return { ...state, image: action.image, code: action.code, secondsLeft: CODE_LIFETIME_SECONDS, making: false };
    case 'failed':
      return { ...state, error: action.message, making: false };
    case 'tick':
      if (state.code === null) return state;
      if (state.secondsLeft <= 1) return { ...state, image: null, code: null, secondsLeft: 0 };
      return { ...state, secondsLeft: state.secondsLeft - 1 };
    case 'close':
      // Nothing of a code outlives the dialog.
      return initialDeviceSyncState();
  }
}

/** Which of the dialog's four faces is shown; the first that applies wins. */
export type DeviceSyncView = 'error' | 'code' | 'making' | 'expired';

export function deviceSyncView(state: DeviceSyncState<unknown>): DeviceSyncView {
  if (state.error !== null) return 'error';
  if (state.code !== null && state.image !== null) return 'code';
  if (state.making) return 'making';
  return 'expired';
}

/** The failure's own message, else the general one. */
export function syncFailureText(error: unknown): string {
  if (error instanceof Error && error.message) return error.message;
  if (typeof error === 'string' && error) return error;
  return 'Could not generate sync code';
}
