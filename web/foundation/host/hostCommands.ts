// The host commands the client may call, with their arguments and answers. The host's command
// catalogue (host/app/app_commands.def) lists the same names, windows and arguments;
// hostCommands.test.ts checks that the two lists agree.

/** How the host reads an argument; "?" marks one the page may leave out. */
export type ArgKind = 'text' | 'flag' | 'number' | 'text?' | 'flag?' | 'positive?' | 'numbers?';
/** The windows whose pages may call a command. */
export type CommandWindows = 'any' | 'main' | 'main+logbrowser';

export interface HostCommandDeclaration {
  readonly windows: CommandWindows;
  /** In the order the host reads them. */
  readonly args: Readonly<Record<string, ArgKind>>;
}

const none = {} as const;

export const HOST_COMMANDS = {
  keychain_get: { windows: 'any', args: { account: 'text' } },
  keychain_set: { windows: 'any', args: { account: 'text', password: 'text' } },
  identity_meta_get: { windows: 'any', args: none },
  identity_meta_set: { windows: 'any', args: { meta: 'text' } },
  load_signing_key: { windows: 'any', args: { pkcs8B64: 'text' } },
  sign_payload: { windows: 'any', args: { payload: 'text' } },
  load_encryption_key: { windows: 'any', args: { rawB64: 'text' } },
  encrypt_dm: { windows: 'any', args: { recipientPublicKeyB64: 'text', plaintext: 'text' } },
  decrypt_dm: { windows: 'any', args: { senderPublicKeyB64: 'text', envelopeB64: 'text' } },
  local_db_exec: { windows: 'any', args: { identityPublicKey: 'text', sql: 'text' } },
  local_db_run: { windows: 'any', args: { identityPublicKey: 'text', sql: 'text', paramsJson: 'text' } },
  local_db_query: { windows: 'any', args: { identityPublicKey: 'text', sql: 'text', paramsJson: 'text' } },
  check_for_update: { windows: 'any', args: none },
  install_update: { windows: 'any', args: none },
  'plugin:updater|check': { windows: 'main', args: none },
  'plugin:updater|download_and_install': { windows: 'main', args: none },
  open_log_browser: { windows: 'any', args: none },
  voice_connect: { windows: 'main', args: { url: 'text', token: 'text', retryDelaysMs: 'numbers?' } },
  voice_disconnect: { windows: 'main', args: none },
  voice_publish_audio: { windows: 'main', args: { name: 'text', maxBitrate: 'positive?', dtx: 'flag?' } },
  voice_push_audio: { windows: 'main', args: { pcm: 'text' } },
  voice_unpublish: { windows: 'main', args: { sid: 'text' } },
  voice_mute: { windows: 'main', args: { sid: 'text', muted: 'flag' } },
  voice_set_volume: { windows: 'main', args: { trackSid: 'text', volume: 'number' } },
  voice_set_deafened: { windows: 'main', args: { deafened: 'flag' } },
  voice_screen_start: { windows: 'main', args: { maxFramerate: 'positive?', maxBitrate: 'positive?' } },
  voice_screen_stop: { windows: 'main', args: none },
  voice_get_stats: { windows: 'main', args: none },
  voice_poll_events: { windows: 'main', args: none },
  'plugin:app|version': { windows: 'main+logbrowser', args: none },
  'plugin:app|name': { windows: 'main+logbrowser', args: none },
  'plugin:app|identifier': { windows: 'main+logbrowser', args: none },
  'plugin:app|bundle_type': { windows: 'main+logbrowser', args: none },
  'plugin:window|close': { windows: 'main+logbrowser', args: none },
  'plugin:window|minimize': { windows: 'main+logbrowser', args: none },
  'plugin:window|start_dragging': { windows: 'main+logbrowser', args: none },
  'plugin:window|toggle_maximize': { windows: 'main+logbrowser', args: none },
  'plugin:window|internal_toggle_maximize': { windows: 'main+logbrowser', args: none },
  'plugin:window|set_fullscreen': { windows: 'main', args: { value: 'flag', label: 'text?' } },
  'plugin:autostart|enable': { windows: 'main', args: none },
  'plugin:autostart|disable': { windows: 'main', args: none },
  'plugin:autostart|is_enabled': { windows: 'main', args: none },
  'plugin:shell|open': { windows: 'main', args: { path: 'text' } },
} as const satisfies Record<string, HostCommandDeclaration>;

export type HostCommandName = keyof typeof HOST_COMMANDS;

type ArgsOf<C extends HostCommandName> = (typeof HOST_COMMANDS)[C]['args'];
type ValueOf<K> = K extends 'text' | 'text?' ? string : K extends 'flag' | 'flag?' ? boolean : K extends 'numbers?' ? number[] : number;
type RequiredKeys<A> = { [K in keyof A]: A[K] extends `${string}?` ? never : K }[keyof A];
type Simplify<T> = { [K in keyof T]: T[K] };

/** The arguments object of a command: required keys as the host requires them, "?" keys optional. */
export type HostCommandArgs<C extends HostCommandName> = Simplify<
  { [K in RequiredKeys<ArgsOf<C>>]: ValueOf<ArgsOf<C>[K]> } & {
    [K in Exclude<keyof ArgsOf<C>, RequiredKeys<ArgsOf<C>>>]?: ValueOf<ArgsOf<C>[K]>;
  }
>;

/** The arguments parameter: left out only when the command requires none. */
export type HostArgsParam<C extends HostCommandName> =
  RequiredKeys<ArgsOf<C>> extends never ? [args?: HostCommandArgs<C>] : [args: HostCommandArgs<C>];

/** What each command answers with (null: nothing to say). */
export interface HostCommandResults {
  keychain_get: string | null;
  keychain_set: null;
  identity_meta_get: string | null;
  identity_meta_set: null;
  load_signing_key: null;
  sign_payload: string;
  load_encryption_key: null;
  encrypt_dm: string;
  decrypt_dm: string;
  local_db_exec: null;
  local_db_run: null;
  local_db_query: unknown;
  check_for_update: string | null;
  install_update: null;
  'plugin:updater|check': unknown;
  'plugin:updater|download_and_install': null;
  open_log_browser: null;
  voice_connect: unknown;
  voice_disconnect: null;
  voice_publish_audio: { sid: string };
  voice_push_audio: unknown;
  voice_unpublish: null;
  voice_mute: null;
  voice_set_volume: null;
  voice_set_deafened: null;
  voice_screen_start: { sid: string };
  voice_screen_stop: null;
  voice_get_stats: unknown;
  voice_poll_events: unknown;
  'plugin:app|version': string;
  'plugin:app|name': string;
  'plugin:app|identifier': string;
  'plugin:app|bundle_type': string | null;
  'plugin:window|close': null;
  'plugin:window|minimize': null;
  'plugin:window|start_dragging': null;
  'plugin:window|toggle_maximize': null;
  'plugin:window|internal_toggle_maximize': null;
  'plugin:window|set_fullscreen': null;
  'plugin:autostart|enable': null;
  'plugin:autostart|disable': null;
  'plugin:autostart|is_enabled': boolean;
  'plugin:shell|open': null;
}

// Every declared command has an answer type, and nothing else has one.
type Exact<A, B> = [A] extends [B] ? ([B] extends [A] ? true : false) : false;
const resultsCoverTheCommands: Exact<keyof HostCommandResults, HostCommandName> = true;
void resultsCoverTheCommands;

/** Runs a declared host command with its arguments; resolves with its answer. */
export type HostInvoke = <C extends HostCommandName>(
  command: C,
  ...args: HostArgsParam<C>
) => Promise<HostCommandResults[C]>;
