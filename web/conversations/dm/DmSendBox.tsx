// The bottom of a conversation: the send box, or the line that says why there is none.

import { useRef, type CSSProperties } from 'react';
import type { Friend, Identity } from '../../foundation/model';
import { COLOR, FONT_SIZE } from '../../ui';
import { useFocusCapture } from '../composer/useFocusCapture';
import { useDmSendState } from './dmSendState';
import { DIRECT_MESSAGE_MAX_CHARS, sendBoxState, sendButtonEnabled } from './dmSendRules';
import { DM_TEXTS } from './dmTexts';
import { useDmSendBox } from './useDmSendBox';
import { Isolate } from '../../foundation/shell/Isolate';

const notice: CSSProperties = { padding: '12px 16px', fontSize: FONT_SIZE[3] };

export function DmSendBox({ identity, friend }: { identity: Identity; friend: Friend }) {
  const state = sendBoxState(friend);
  if (state === 'keyMismatch') {
    return (
      <div data-send-box-state={state} style={{ ...notice, color: COLOR.red }}>
        <Isolate>{friend.username}</Isolate>
        {DM_TEXTS.keyMismatchSendBlocked}
      </div>
    );
  }
  if (state === 'noKey') {
    return (
      <div data-send-box-state={state} style={{ ...notice, color: COLOR.muted }}>
        <Isolate>{friend.username}</Isolate>
        {DM_TEXTS.noEncryptionKey}
      </div>
    );
  }
  return <ReadySendBox identity={identity} friend={friend} />;
}

function ReadySendBox({ identity, friend }: { identity: Identity; friend: Friend }) {
  const { text, setText, sending, error, send } = useDmSendBox(identity, friend);
  const input = useRef<HTMLInputElement>(null);
  const key = friend.publicKey;
  useFocusCapture(input, key, (character) => {
    const draft = useDmSendState.getState().drafts[key] ?? '';
    if (draft.length < DIRECT_MESSAGE_MAX_CHARS) useDmSendState.getState().setDraft(key, draft + character);
  });

  return (
    <div data-send-box-state="ready" style={{ padding: '0 16px 16px', flexShrink: 0 }}>
      {error !== null && (
        <div role="alert" style={{ color: COLOR.red, fontSize: FONT_SIZE[2], padding: '4px 2px' }}>
          {error}
        </div>
      )}
      <div style={{ display: 'flex', gap: 8 }}>
        <input
          ref={input}
          type="text"
          value={text}
          maxLength={DIRECT_MESSAGE_MAX_CHARS}
          placeholder={DM_TEXTS.messagePlaceholder(friend.username)}
          onChange={(event) => setText(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === 'Enter' && !event.nativeEvent.isComposing) {
              event.preventDefault();
              void send();
            }
          }}
          style={{
            flex: 1,
            minWidth: 0,
            padding: '10px 12px',
            borderRadius: 8,
            border: `1px solid ${COLOR.border}`,
            background: COLOR.raised,
            color: COLOR.text,
            fontSize: FONT_SIZE[3],
            outline: 'none',
          }}
        />
        <button
          type="button"
          disabled={!sendButtonEnabled(text, sending)}
          onClick={() => void send()}
          style={{
            padding: '0 16px',
            borderRadius: 8,
            border: 'none',
            background: COLOR.primary,
            color: '#ffffff',
            fontSize: FONT_SIZE[3],
            cursor: 'pointer',
            opacity: sendButtonEnabled(text, sending) ? 1 : 0.5,
          }}
        >
          {DM_TEXTS.send}
        </button>
      </div>
    </div>
  );
}
