// The lower left corner of the chat window: the user panel, whose height the server rail and the
// channel column keep free.
import { useLayoutEffect, useRef } from 'react';
import { useAppStore } from '../../foundation/store/appStore';
import type { Identity } from '../../foundation/model';
import { useVoiceConnection } from '../session/useVoiceConnection';
import { UserPanel } from './UserPanel';

export function BottomPanel({ identity }: { identity: Pick<Identity, 'publicKey' | 'username' | 'pfp'> }) {
  const voice = useVoiceConnection(identity);
  const box = useRef<HTMLDivElement>(null);

  useLayoutEffect(() => {
    const element = box.current;
    const { setBottomPanelHeight } = useAppStore.getState();
    if (!element) return undefined;
    const write = () => setBottomPanelHeight(Math.round(element.getBoundingClientRect().height));
    write();
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(write);
    observer?.observe(element);
    return () => {
      observer?.disconnect();
      useAppStore.getState().setBottomPanelHeight(0);
    };
  }, []);

  return (
    <div ref={box} data-region="bottom-panel" style={{ position: 'fixed', left: 8, bottom: 8, zIndex: 50 }}>
      <UserPanel identity={identity} {...voice} />
    </div>
  );
}
