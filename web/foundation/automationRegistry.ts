// Values that views offer to the automated tests of a program started with --automation (the
// identity context, for example, lives inside React and is otherwise out of a test's reach).
// Without automation nothing is kept.
import { hostBridgeGlobal } from './host/hostGlobal';

const exposed = new Map<string, unknown>();

export function exposeForAutomation(name: string, value: unknown): void {
  if (hostBridgeGlobal()?.automation === true) exposed.set(name, value);
}

export function exposedForAutomation(name: string): unknown {
  return exposed.get(name);
}
