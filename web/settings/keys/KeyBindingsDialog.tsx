// The key-binding editor: one row per shortcut with its keys, recording new keys from the
// keyboard, and saving the shortcuts to or loading them from the controls file.

import { useEffect, useRef, useState, type ChangeEvent, type CSSProperties, type ReactNode } from 'react';
import { useAppStore } from '../../foundation/store/appStore';
import {
  DEFAULT_KEYBINDINGS,
  formatKeyBinding,
  KEY_BINDING_ACTIONS,
  keyBindingFromEvent,
  type KeyBindingAction,
} from '../../foundation/store/keyBindings';
import type { KeyBinding } from '../../foundation/model';
import { ModalSheet } from '../../foundation/overlay/ModalSheet';
import { COLOR } from '../../ui';
import { downloadTextFile } from '../download';
import { CONTROLS_FILE_NAME, controlsFileText, parseControlsFile } from './controlsFile';
import { actionLabel, bindingRefusal, conflictingAction, isModifierKey } from './keyBindingRules';

export interface KeyBindingsDialogProps {
  open: boolean;
  setOpen(open: boolean): void;
}

interface Conflict {
  action: KeyBindingAction;
  binding: KeyBinding;
  other: KeyBindingAction;
}

const OUTLINED: CSSProperties = {
  padding: '4px 12px',
  border: `1px solid ${COLOR.border}`,
  borderRadius: 6,
  background: 'transparent',
  color: COLOR.text,
  cursor: 'pointer',
};

function LinkButton({ color, onPress, children }: { color: string; onPress(): void; children: ReactNode }) {
  return (
    <button type="button" onClick={onPress} style={{ border: 'none', background: 'transparent', color, cursor: 'pointer', padding: 0 }}>
      {children}
    </button>
  );
}

export function KeyBindingsDialog({ open, setOpen }: KeyBindingsDialogProps) {
  return (
    <ModalSheet open={open} onDismiss={() => setOpen(false)} height={0.65} label="Keyboard Shortcuts">
      {/* Drawn only while open, so closing clears the capture, the conflict and the errors. */}
      {open && <KeyBindingsEditor />}
    </ModalSheet>
  );
}

function KeyBindingsEditor() {
  const keyBindings = useAppStore((s) => s.keyBindings);
  const setKeyBindings = useAppStore((s) => s.setKeyBindings);
  const [capturing, setCapturing] = useState<KeyBindingAction | null>(null);
  const [conflict, setConflict] = useState<Conflict | null>(null);
  const [refusal, setRefusal] = useState<string | null>(null);
  const [importError, setImportError] = useState<string | null>(null);
  const fileInput = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (!capturing) return undefined;
    // Capture phase on the window: ahead of every other key handler, and the press goes no further.
    const onKey = (event: KeyboardEvent) => {
      event.preventDefault();
      event.stopImmediatePropagation();
      if (event.key === 'Escape') {
        setCapturing(null);
        setRefusal(null);
        return;
      }
      if (isModifierKey(event.key)) return;
      const binding = keyBindingFromEvent(event);
      const refused = bindingRefusal(binding);
      if (refused) {
        // The capture goes on, so the next press can add Ctrl or Alt.
        setRefusal(refused);
        return;
      }
      setRefusal(null);
      setCapturing(null);
      const bindings = useAppStore.getState().keyBindings;
      const other = conflictingAction(bindings, capturing, binding);
      if (other) setConflict({ action: capturing, binding, other });
      else setKeyBindings({ ...bindings, [capturing]: binding });
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [capturing, setKeyBindings]);

  const startCapture = (action: KeyBindingAction) => {
    setRefusal(null);
    setCapturing(action);
  };

  const overwrite = () => {
    if (!conflict) return;
    const bindings = useAppStore.getState().keyBindings;
    setKeyBindings({ ...bindings, [conflict.action]: conflict.binding, [conflict.other]: null });
    setConflict(null);
  };

  const startImport = () => {
    setImportError(null);
    fileInput.current?.click();
  };

  const onFileChosen = async (event: ChangeEvent<HTMLInputElement>) => {
    const input = event.currentTarget;
    const file = input.files?.[0];
    input.value = '';
    if (!file) return;
    let text: string;
    try {
      text = await file.text();
    } catch {
      return;
    }
    const result = parseControlsFile(text);
    if (result.ok) setKeyBindings(result.bindings);
    else setImportError(result.error);
  };

  return (
    <div data-key-bindings-editor="" style={{ display: 'flex', flexDirection: 'column', gap: 16, minHeight: 0, flex: 1 }}>
      <div style={{ fontWeight: 700, fontSize: 20 }}>Keyboard Shortcuts</div>
      <div className="vostral-no-scrollbar" style={{ flex: 1, minHeight: 0, overflowY: 'auto', scrollbarWidth: 'none', display: 'flex', flexDirection: 'column', gap: 12 }}>
        {KEY_BINDING_ACTIONS.map(({ action, label }) => {
          const active = capturing === action;
          return (
            <div key={action} data-key-binding-row={action} style={{ display: 'flex', alignItems: 'center', gap: 12 }}>
              <span style={{ flex: 1, color: COLOR.muted }}>{label}</span>
              <span
                data-key-binding-chip=""
                style={{
                  fontWeight: 700,
                  fontSize: 12,
                  padding: '2px 8px',
                  borderRadius: 6,
                  border: `1px solid ${active ? COLOR.blue : COLOR.border}`,
                  color: active ? COLOR.blue : COLOR.text,
                }}
              >
                {active ? 'Press keys… (Esc to cancel)' : formatKeyBinding(keyBindings[action])}
              </span>
              <LinkButton color={COLOR.blue} onPress={() => startCapture(action)}>
                Change
              </LinkButton>
              <LinkButton color={COLOR.muted} onPress={() => setKeyBindings({ ...useAppStore.getState().keyBindings, [action]: DEFAULT_KEYBINDINGS[action] })}>
                Reset
              </LinkButton>
            </div>
          );
        })}
        <div style={{ borderTop: `1px solid ${COLOR.border}`, paddingTop: 12, display: 'flex', flexDirection: 'column', gap: 8 }}>
          <div style={{ fontSize: 11, textTransform: 'uppercase', color: COLOR.muted }}>Chat</div>
          <div style={{ display: 'flex', alignItems: 'center', gap: 12 }}>
            <span style={{ flex: 1, color: COLOR.muted }}>Edit Last Message</span>
            <span style={{ fontWeight: 700, fontSize: 12, padding: '2px 8px', borderRadius: 6, border: `1px solid ${COLOR.border}` }}>↑</span>
          </div>
          <div style={{ fontSize: 12, color: COLOR.muted }}>Press ↑ in an empty message box to edit your last message.</div>
        </div>
        {refusal && (
          <div data-key-binding-refusal="" style={{ color: COLOR.red }}>
            {refusal}
          </div>
        )}
        {conflict && (
          <div data-key-binding-conflict="" style={{ background: COLOR.lightYellow, border: `1px solid ${COLOR.yellow}`, borderRadius: 6, padding: 10, display: 'flex', flexDirection: 'column', gap: 8 }}>
            <span>{`${formatKeyBinding(conflict.binding)} is already used by "${actionLabel(conflict.other)}". Overwrite it?`}</span>
            <div style={{ display: 'flex', gap: 12 }}>
              <button type="button" onClick={overwrite} style={{ ...OUTLINED, color: COLOR.red, fontWeight: 700 }}>
                Overwrite
              </button>
              <button type="button" onClick={() => setConflict(null)} style={OUTLINED}>
                Cancel
              </button>
            </div>
          </div>
        )}
        {importError && (
          <div data-controls-import-error="" style={{ color: COLOR.red }}>
            {importError}
          </div>
        )}
      </div>
      <div style={{ display: 'flex', justifyContent: 'flex-end', gap: 8 }}>
        <button type="button" style={OUTLINED} onClick={() => setKeyBindings({ ...DEFAULT_KEYBINDINGS })}>
          Reset All
        </button>
        <button type="button" style={OUTLINED} onClick={startImport}>
          Import
        </button>
        <button type="button" style={OUTLINED} onClick={() => downloadTextFile(CONTROLS_FILE_NAME, controlsFileText(keyBindings))}>
          Export
        </button>
        <input
          ref={fileInput}
          data-controls-file-input=""
          type="file"
          accept=".json,application/json"
          style={{ display: 'none' }}
          onChange={(event) => void onFileChosen(event)}
        />
      </div>
    </div>
  );
}
