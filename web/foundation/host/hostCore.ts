// Loaded on the first host command and kept: hands the command and its arguments to the bridge.
import { hostBridgeGlobal } from './hostGlobal';

export async function invoke(command: string, args: Record<string, unknown>): Promise<unknown> {
  const bridge = hostBridgeGlobal();
  if (!bridge) throw 'the desktop host is not available';
  return bridge.invoke(command, args);
}
