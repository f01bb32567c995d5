// A fault while drawing one region of the window (a view that met data it did not expect) must
// not take the whole window with it: the region shows a short notice with a way to draw it anew,
// and every other region keeps working.

import { Component, type CSSProperties, type ErrorInfo, type ReactNode } from 'react';
import { TOKEN } from '../../ui';

export const REGION_FAILED_TEXT = 'This part of the window could not be shown.';
export const REGION_RETRY_TEXT = 'Try again';

interface RegionBoundaryProps {
  /** Names the region in the log and in `data-region-error`. */
  region: string;
  /** A failed region is drawn anew on its own when this changes (another server or channel). */
  resetKey?: string;
  children?: ReactNode;
}

interface RegionBoundaryState {
  failed: boolean;
  shownKey: string | undefined;
  /** Bumped by "Try again", so the region's views are mounted afresh. */
  attempt: number;
}

const noticeStyle: CSSProperties = {
  display: 'flex',
  flexDirection: 'column',
  alignItems: 'center',
  justifyContent: 'center',
  gap: 8,
  padding: 12,
  minWidth: 0,
  minHeight: 0,
  flex: 1,
  fontSize: 13,
  textAlign: 'center',
  color: TOKEN.dimmed,
};

export class RegionBoundary extends Component<RegionBoundaryProps, RegionBoundaryState> {
  override state: RegionBoundaryState = { failed: false, shownKey: undefined, attempt: 0 };

  static getDerivedStateFromError(): Partial<RegionBoundaryState> {
    return { failed: true };
  }

  static getDerivedStateFromProps(
    props: RegionBoundaryProps,
    state: RegionBoundaryState,
  ): Partial<RegionBoundaryState> | null {
    if (!state.failed) return state.shownKey === props.resetKey ? null : { shownKey: props.resetKey };
    if (state.shownKey === props.resetKey) return null;
    return { failed: false, shownKey: props.resetKey, attempt: state.attempt + 1 };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error(`The region "${this.props.region}" failed to draw`, error, info.componentStack);
  }

  private readonly retry = () => {
    this.setState((state) => ({ failed: false, attempt: state.attempt + 1 }));
  };

  override render(): ReactNode {
    if (this.state.failed) {
      return (
        <div role="alert" data-region-error={this.props.region} style={noticeStyle}>
          <span>{REGION_FAILED_TEXT}</span>
          <button type="button" onClick={this.retry}>
            {REGION_RETRY_TEXT}
          </button>
        </div>
      );
    }
    return <RegionAttempt key={this.state.attempt}>{this.props.children}</RegionAttempt>;
  }
}

/** Only there to carry the key that remounts the region on a retry. */
function RegionAttempt({ children }: { children?: ReactNode }) {
  return <>{children}</>;
}
