// A TCP relay on loopback in front of a media server's signalling port, so that a test can drop
// the signalling connections (as a network blip does) or refuse new ones, while the media itself
// keeps flowing to the server directly.
//
//   const relay = await startTcpProxy(media.url);    // relay.url: ws://127.0.0.1:<its port>
//   relay.cut();                                      // drops every open connection
//   relay.hold(); ... relay.release();                // new connections wait, then go through
//   await relay.refuse(); await relay.accept();       // new connections refused, then taken again
//   await relay.stop();

import { createConnection, createServer } from 'node:net';

/** Starts a relay to the host and port of `target` (a ws:// address). */
export async function startTcpProxy(target) {
  const { hostname, port } = new URL(target);
  const sockets = new Set();
  let server = null;
  let listenPort = 0;
  // Connections taken while held, each waiting to be joined to the server.
  let held = null;

  const relay = (client) => {
    const upstream = createConnection({ host: hostname, port: Number(port) });
    sockets.add(upstream);
    // Either side ending ends the other.
    upstream.on('close', () => {
      sockets.delete(upstream);
      client.destroy();
    });
    client.on('close', () => upstream.destroy());
    upstream.on('error', () => upstream.destroy());
    client.pipe(upstream);
    upstream.pipe(client);
    client.resume();
  };

  const listen = () =>
    new Promise((resolve, reject) => {
      server = createServer((client) => {
        sockets.add(client);
        client.on('close', () => sockets.delete(client));
        client.on('error', () => client.destroy());
        if (held) {
          client.pause();
          held.push(client);
        } else {
          relay(client);
        }
      });
      server.once('error', reject);
      server.listen(listenPort, '127.0.0.1', () => {
        listenPort = server.address().port;
        resolve();
      });
    });

  const closeListener = () =>
    new Promise((resolve) => {
      if (!server) return resolve();
      server.close(() => resolve());
      server = null;
    });

  await listen();
  return {
    url: `ws://127.0.0.1:${listenPort}`,
    /** Drops every open connection at once. */
    cut() {
      for (const socket of sockets) socket.destroy();
    },
    /** New connections are taken but go nowhere until `release`. */
    hold() {
      held ??= [];
    },
    release() {
      const waiting = held ?? [];
      held = null;
      for (const client of waiting) {
        if (!client.destroyed) relay(client);
      }
    },
    /** New connections are refused (and open ones dropped) until `accept`. */
    async refuse() {
      // Closing waits for the open connections, which the cut ends.
      const closing = closeListener();
      this.cut();
      await closing;
    },
    async accept() {
      if (!server) await listen();
    },
    async stop() {
      await this.refuse();
    },
  };
}
