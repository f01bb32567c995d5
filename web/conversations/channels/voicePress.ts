// A voice channel row answers one press by opening the channel's view and a quick second press by
// joining it, so the first press of a double press also selects.

export const VOICE_DOUBLE_PRESS_MS = 350;

export interface VoicePress {
  action: 'select' | 'join';
  /** The time to keep as the row's last press: 0 after a join, so a third quick press starts over. */
  lastPressAt: number;
}

export function voicePress(lastPressAt: number, now: number): VoicePress {
  if (lastPressAt !== 0 && now - lastPressAt < VOICE_DOUBLE_PRESS_MS) return { action: 'join', lastPressAt: 0 };
  return { action: 'select', lastPressAt: now };
}
