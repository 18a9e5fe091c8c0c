// What the media server's tests share: a server on a free loopback port, tokens, and a raw signalling client.
import { once } from 'node:events';
import WebSocket from 'ws';
import { SignalRequest, SignalResponse } from '@livekit/protocol';
import { MediaServer } from '../src/server.js';
import { signAccessToken } from '../src/token.js';

export const API_KEY = 'test-key';
export const API_SECRET = 'test-secret-that-is-long-enough-for-hs256';

const quiet = { debug() {}, info() {}, error: (text) => process.stderr.write(`mediaserver: ${text}\n`) };

export async function startServer(options = {}) {
  const server = new MediaServer({ apiKey: API_KEY, apiSecret: API_SECRET, log: quiet, ...options });
  const port = await server.listen(0);
  return { server, port, url: `ws://127.0.0.1:${port}` };
}

/** A token as the local service issues one; `overrides` replaces claims, `grant` grant fields. */
export function token({ identity = 'alice', room = 'room-1', ttl = 600, secret = API_SECRET, grant = {}, ...overrides } = {}) {
  const now = Math.floor(Date.now() / 1000);
  return signAccessToken(
    {
      iss: API_KEY,
      sub: identity,
      nbf: now - 5,
      exp: now + ttl,
      name: identity,
      video: { roomJoin: true, room, canPublish: true, canSubscribe: true, ...grant },
      ...overrides,
    },
    secret,
  );
}

/** A bare signalling client: sends SignalRequests, collects SignalResponses. */
export class SignalClient {
  static async connect(url, accessToken, query = '') {
    const ws = new WebSocket(`${url}/rtc?access_token=${encodeURIComponent(accessToken)}${query}`);
    const client = new SignalClient(ws);
    await once(ws, 'open');
    return client;
  }

  constructor(ws) {
    this.ws = ws;
    this.messages = [];
    this.waiters = [];
    ws.on('message', (data) => {
      const message = SignalResponse.fromBinary(new Uint8Array(data)).message;
      this.messages.push(message);
      for (const waiter of [...this.waiters]) waiter();
    });
    ws.on('close', () => {
      this.closed = true;
      for (const waiter of [...this.waiters]) waiter();
    });
  }

  send(kind, value) {
    this.ws.send(new SignalRequest({ message: { case: kind, value } }).toBinary());
  }

  /** The first message of the kind (after `from`) that passes `test`; fails after `ms`. */
  next(kind, test = () => true, { from = 0, ms = 5000 } = {}) {
    return new Promise((resolve, reject) => {
      const look = () => {
        const found = this.messages.slice(from).find((m) => m.case === kind && test(m.value));
        if (found !== undefined) {
          clearTimeout(timer);
          this.waiters = this.waiters.filter((w) => w !== look);
          resolve(found.value);
        } else if (this.closed) {
          clearTimeout(timer);
          reject(new Error(`socket closed before ${kind}`));
        }
      };
      const timer = setTimeout(() => {
        this.waiters = this.waiters.filter((w) => w !== look);
        reject(new Error(`no ${kind} within ${ms} ms; got ${this.messages.map((m) => m.case).join(', ')}`));
      }, ms);
      this.waiters.push(look);
      look();
    });
  }

  close() {
    this.ws.close();
  }
}

/** Answers the HTTP status and body a refused WebSocket upgrade got. */
export function refusal(url) {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(url);
    ws.on('unexpected-response', (req, res) => {
      let body = '';
      res.on('data', (chunk) => (body += chunk));
      res.on('end', () => resolve({ status: res.statusCode, body }));
    });
    ws.on('open', () => {
      ws.close();
      reject(new Error('the connection was accepted'));
    });
    ws.on('error', () => {});
  });
}

export async function waitFor(predicate, ms = 5000, what = 'condition') {
  const until = Date.now() + ms;
  while (!predicate()) {
    if (Date.now() > until) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}
