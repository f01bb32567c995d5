// Command line of the test chat server. Prints exactly one JSON line on stdout once both
// listeners are up, so that whoever started it can read the addresses:
//   {"url":"http://127.0.0.1:4000","controlUrl":"http://127.0.0.1:4001"}
// Everything else (owner token, notices) goes to stderr.

import { startChatServer, type ChatServerOptions } from './app.ts';

const USAGE = `usage: main.ts [options]
  --host <address>          listen address for clients (default 127.0.0.1)
  --port <n>                port for clients (default 0: any free port)
  --control-host <address>  listen address of the test-control interface (default 127.0.0.1)
  --control-port <n>        port of the test-control interface (default 0: any free port)
  --name <text>             server name
  --demo                    seed a demo server (channels, groups, members, open join policy)
  --owner-token <text>      token that claims ownership while the server has no owner
  --exit-on-stdin-close     stop when standard input closes (so a crashed test leaves nothing behind)
  --max-lifetime <seconds>  stop after this long
`;

interface Cli extends ChatServerOptions {
  exitOnStdinClose: boolean;
  maxLifetimeSeconds: number | null;
}

function parseArgs(argv: string[]): Cli {
  const cli: Cli = { exitOnStdinClose: false, maxLifetimeSeconds: null };
  const args = [...argv];
  const value = (flag: string, inline: string | undefined): string => {
    const v = inline ?? args.shift();
    if (v === undefined) throw new Error(`${flag} needs a value`);
    return v;
  };
  const port = (flag: string, text: string): number => {
    const n = Number(text);
    if (!Number.isInteger(n) || n < 0 || n > 65535) throw new Error(`${flag}: not a port: ${text}`);
    return n;
  };
  while (args.length) {
    const arg = args.shift()!;
    const [flag, inline] = arg.startsWith('--') && arg.includes('=') ? [arg.slice(0, arg.indexOf('=')), arg.slice(arg.indexOf('=') + 1)] : [arg, undefined];
    switch (flag) {
      case '--host':
        cli.host = value(flag, inline);
        break;
      case '--port':
        cli.port = port(flag, value(flag, inline));
        break;
      case '--control-host':
        cli.controlHost = value(flag, inline);
        break;
      case '--control-port':
        cli.controlPort = port(flag, value(flag, inline));
        break;
      case '--name':
        cli.name = value(flag, inline);
        break;
      case '--demo':
        cli.demo = true;
        break;
      case '--owner-token':
        cli.ownerToken = value(flag, inline);
        break;
      case '--exit-on-stdin-close':
        cli.exitOnStdinClose = true;
        break;
      case '--max-lifetime': {
        const seconds = Number(value(flag, inline));
        if (!(seconds > 0)) throw new Error('--max-lifetime needs a positive number of seconds');
        cli.maxLifetimeSeconds = seconds;
        break;
      }
      case '--help':
      case '-h':
        process.stdout.write(USAGE);
        process.exit(0);
        break;
      default:
        throw new Error(`unknown option: ${arg}`);
    }
  }
  return cli;
}

async function main(): Promise<void> {
  let cli: Cli;
  try {
    cli = parseArgs(process.argv.slice(2));
  } catch (error) {
    process.stderr.write(`${(error as Error).message}\n${USAGE}`);
    process.exit(2);
  }
  const server = await startChatServer(cli);

  let stopping = false;
  const stop = async (code: number) => {
    if (stopping) return;
    stopping = true;
    await server.close();
    process.exit(code);
  };
  process.on('SIGTERM', () => void stop(0));
  process.on('SIGINT', () => void stop(0));
  if (cli.exitOnStdinClose) {
    process.stdin.on('end', () => void stop(0));
    process.stdin.on('close', () => void stop(0));
    process.stdin.resume();
  }
  if (cli.maxLifetimeSeconds !== null) setTimeout(() => void stop(0), cli.maxLifetimeSeconds * 1000).unref();

  process.stdout.write(`${JSON.stringify({ url: server.url, controlUrl: server.controlUrl })}\n`);
  const state = server.context.state;
  if (state.ownerKey === null && state.ownerToken !== null) {
    process.stderr.write(`No owner yet. Owner token: ${state.ownerToken}\n`);
  }
}

main().catch((error: unknown) => {
  process.stderr.write(`chat server failed to start: ${error instanceof Error ? error.message : String(error)}\n`);
  process.exit(1);
});
