// Test hooks of the message views for a program started with --automation. Until the message
// list exists, a test draws one message's content on its own layer above the window, and points
// the link cards' lookups at its own stand-in services. A user of the program never has these.

import { createElement } from 'react';
import { flushSync } from 'react-dom';
import { createRoot, type Root } from 'react-dom/client';
import { exposedForAutomation } from '../foundation/automationRegistry';
import { LAYER_BASE_Z_INDEX } from '../foundation/overlay/layerStack';
import type { Identity } from '../foundation/model';
import { oembedBases, resetOembedBases, setOembedBases } from './media/oembedLookup';
import { MessageContent, type MessageContentProps } from './render/MessageContent';

type Viewer = Pick<Identity, 'publicKey' | 'username'>;

export interface ContentMount {
  content: string;
  serverUrl: string;
  /** The viewer; the loaded identity when not given. */
  identity?: Viewer;
  highlightMention?: boolean;
  inline?: boolean;
}

const LAYER_ID = 'automation-message-content';
let layer: { element: HTMLElement; root: Root } | null = null;

function mountContent(mount: ContentMount): void {
  const identity = mount.identity ?? (exposedForAutomation('identity') as Viewer | undefined);
  if (!identity) throw new Error('no identity is loaded');
  if (!layer) {
    const element = document.createElement('div');
    element.id = LAYER_ID;
    Object.assign(element.style, {
      position: 'fixed',
      top: '48px',
      left: '24px',
      width: '640px',
      maxHeight: '80vh',
      overflow: 'auto',
      // Above the window, beneath every sheet, dialog and menu that its content opens.
      zIndex: String(LAYER_BASE_Z_INDEX - 1),
      padding: '8px',
      background: 'var(--mantine-color-body, #242424)',
    });
    document.body.appendChild(element);
    layer = { element, root: createRoot(element) };
  }
  const props: MessageContentProps = {
    content: mount.content,
    serverUrl: mount.serverUrl,
    identity,
    highlightMention: mount.highlightMention,
    inline: mount.inline,
  };
  // A new key draws a fresh view (its dialog and viewer closed), as a new message would be. Drawn
  // before the call returns: left to React's own time, a test could find the last text's picture
  // still on the layer and take it for the new one's.
  const root = layer.root;
  flushSync(() => root.render(createElement(MessageContent, { ...props, key: `${Date.now()}` })));
}

function unmountContent(): void {
  if (!layer) return;
  layer.root.unmount();
  layer.element.remove();
  layer = null;
}

function messageHooks() {
  return {
    content: {
      /** Draws `MessageContent` for a text on the test layer (replacing what was there). */
      mount: mountContent,
      unmount: unmountContent,
      layerId: LAYER_ID,
      oembedBases,
      setOembedBases,
      resetOembedBases,
    },
  };
}

export type MessageAutomationHooks = ReturnType<typeof messageHooks>;

/** Adds the message hooks to the page's test hooks (installed first by the foundation). */
export function installMessageAutomationHooks(): void {
  const hooks = window.__VOSTRAL_TEST__;
  if (!hooks) throw new Error('the foundation test hooks are not installed');
  Object.assign(hooks, messageHooks());
}
