import { createKeyedLimiter, CUE_INTERVAL_MS } from './rateLimit';

/** One sine note: frequency in Hz, duration in seconds. */
export interface Tone {
  frequency: number;
  duration: number;
}

export type UiSound =
  | 'selfJoin'
  | 'selfLeave'
  | 'participantJoin'
  | 'participantLeave'
  | 'screenShareStart'
  | 'screenShareStop'
  | 'mention'
  | 'directMessage'
  | 'micOn'
  | 'micOff'
  | 'deafenOn'
  | 'deafenOff';

const tone = (frequency: number, duration: number): Tone => ({ frequency, duration });

export const UI_SOUNDS: Readonly<Record<UiSound, { notes: readonly Tone[]; gain: number }>> = {
  selfJoin: { notes: [tone(440, 0.09), tone(660, 0.12)], gain: 0.18 },
  selfLeave: { notes: [tone(660, 0.09), tone(392, 0.14)], gain: 0.18 },
  participantJoin: { notes: [tone(880, 0.07)], gain: 0.1 },
  participantLeave: { notes: [tone(349, 0.08)], gain: 0.1 },
  screenShareStart: { notes: [tone(523, 0.07), tone(659, 0.07), tone(784, 0.11)], gain: 0.14 },
  screenShareStop: { notes: [tone(784, 0.07), tone(659, 0.07), tone(523, 0.11)], gain: 0.14 },
  mention: { notes: [tone(988, 0.06), tone(1319, 0.1)], gain: 0.16 },
  directMessage: { notes: [tone(784, 0.06), tone(659, 0.06), tone(880, 0.12)], gain: 0.16 },
  micOn: { notes: [tone(700, 0.05)], gain: 0.12 },
  micOff: { notes: [tone(350, 0.06)], gain: 0.12 },
  deafenOn: { notes: [tone(500, 0.05), tone(300, 0.06)], gain: 0.12 },
  deafenOff: { notes: [tone(500, 0.05), tone(750, 0.06)], gain: 0.12 },
};

export const MENTION_SOUND_KEY = 'vostral-mention-sound';

/** Seconds the gain takes to rise from silence to its peak. */
const ATTACK = 0.01;
/** Seconds an oscillator keeps running after its gain reached 0, so it never clicks off mid-wave. */
const RELEASE_TAIL = 0.02;
/** Each note starts when 85 % of the previous one has played, so the notes run into each other. */
const NOTE_STEP = 0.85;

// One context for every cue: browsers limit how many may exist at once.
let sharedContext: AudioContext | null = null;

/** Milliseconds after its last note ends that the context is suspended. */
export const SUSPEND_AFTER_MS = 500;
// A running context renders (and feeds the sound server) all the time, silence included: between
// cues it is suspended, and the next cue resumes it.
let suspendTimer: ReturnType<typeof setTimeout> | null = null;

function suspendWhenQuiet(context: AudioContext, seconds: number): void {
  if (suspendTimer !== null) clearTimeout(suspendTimer);
  suspendTimer = setTimeout(() => {
    suspendTimer = null;
    if (context.state === 'running') context.suspend().catch(() => undefined);
  }, seconds * 1000 + SUSPEND_AFTER_MS);
}

function audioContext(): AudioContext | null {
  if (typeof AudioContext === 'undefined') return null;
  if (sharedContext === null || sharedContext.state === 'closed') {
    sharedContext = new AudioContext();
  }
  if (sharedContext.state === 'suspended') {
    // A page that has not been interacted with may refuse; the cue is then simply not heard.
    sharedContext.resume().catch(() => undefined);
  }
  return sharedContext;
}

/** Plays sine notes one after another, each rising to `gain` and fading out. */
export function playTones(notes: readonly Tone[], gain: number): void {
  try {
    const context = audioContext();
    if (context === null) return;
    let offset = 0;
    for (const note of notes) {
      const oscillator = context.createOscillator();
      const envelope = context.createGain();
      oscillator.type = 'sine';
      oscillator.frequency.value = note.frequency;
      oscillator.connect(envelope);
      envelope.connect(context.destination);

      const start = context.currentTime + offset;
      const end = start + note.duration;
      envelope.gain.setValueAtTime(0, start);
      envelope.gain.linearRampToValueAtTime(gain, start + ATTACK);
      envelope.gain.linearRampToValueAtTime(0, end);
      oscillator.start(start);
      oscillator.stop(end + RELEASE_TAIL);

      offset += NOTE_STEP * note.duration;
    }
    const last = notes[notes.length - 1];
    if (last) suspendWhenQuiet(context, offset - NOTE_STEP * last.duration + last.duration + RELEASE_TAIL);
  } catch {
    // Sound is a nicety: an audio failure must never reach the caller.
  }
}

// Events of a server can ask for a cue thousands of times a second; one of a kind at a time is
// all the user can hear anyway.
const cueLimiter = createKeyedLimiter(() => Date.now(), CUE_INTERVAL_MS);

/** Plays a cue, unless the same cue played less than `CUE_INTERVAL_MS` ago. */
export function playSound(cue: UiSound): void {
  if (!Object.prototype.hasOwnProperty.call(UI_SOUNDS, cue)) return;
  if (!cueLimiter.allow(cue)) return;
  const sound = UI_SOUNDS[cue];
  playTones(sound.notes, sound.gain);
}

/** Read at every call, so a change in the settings takes effect on the next cue. */
export function isMentionSoundEnabled(): boolean {
  try {
    return localStorage.getItem(MENTION_SOUND_KEY) !== 'off';
  } catch {
    return true;
  }
}

export function playDirectMessageSound(): void {
  if (isMentionSoundEnabled()) playSound('directMessage');
}
