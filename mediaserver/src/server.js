// The HTTP side: LiveKit's signalling WebSocket at /rtc, its /rtc/validate check, and a health answer at /.
import http from 'node:http';
import { WebSocketServer } from 'ws';
import {
  DisconnectReason,
  LeaveRequest,
  LeaveRequest_Action,
  Pong,
  ReconnectResponse,
  ServerInfo,
  ServerInfo_Edition,
  SignalRequest,
  SignalResponse,
} from '@livekit/protocol';
import { Participant, Room, SPEAKER_DEFAULTS } from './room.js';
import { TokenError, verifyAccessToken } from './token.js';

const VERSION = '1.8.0';
// The newest signalling protocol this server speaks.
const PROTOCOL = 15;

function tokenOf(request, url) {
  const header = request.headers.authorization ?? '';
  if (header.startsWith('Bearer ')) return header.slice(7).trim();
  return url.searchParams.get('access_token') ?? '';
}

function refuseUpgrade(socket, status, text) {
  const body = Buffer.from(text);
  socket.end(
    `HTTP/1.1 ${status} ${http.STATUS_CODES[status]}\r\nContent-Type: text/plain; charset=utf-8\r\n` +
      `Content-Length: ${body.length}\r\nConnection: close\r\n\r\n${text}`,
  );
}

export class MediaServer {
  /**
   * options: apiKey, apiSecret (both required), host (default 127.0.0.1), departureTimeoutMs (how long a
   * participant whose signalling socket closed may resume), speaker (see SPEAKER_DEFAULTS), log.
   */
  constructor({ apiKey, apiSecret, host = '127.0.0.1', departureTimeoutMs = 20000, speaker = {}, log }) {
    if (!apiKey || !apiSecret) throw new Error('an API key and secret are required');
    this.apiKey = apiKey;
    this.apiSecret = apiSecret;
    this.host = host;
    this.departureTimeoutMs = departureTimeoutMs;
    this.speaker = { ...SPEAKER_DEFAULTS, ...speaker };
    this.log = log;
    this.version = VERSION;
    this.rooms = new Map();
    this.http = http.createServer((req, res) => this.onHttp(req, res));
    this.wss = new WebSocketServer({ noServer: true, maxPayload: 1 << 20 });
    this.http.on('upgrade', (req, socket, head) => this.onUpgrade(req, socket, head));
  }

  listen(port) {
    return new Promise((resolve, reject) => {
      this.http.once('error', reject);
      this.http.listen(port, this.host, () => {
        this.http.off('error', reject);
        resolve(this.http.address().port);
      });
    });
  }

  async close() {
    for (const room of [...this.rooms.values()]) room.close(DisconnectReason.SERVER_SHUTDOWN);
    for (const client of this.wss.clients) client.terminate();
    await new Promise((resolve) => this.http.close(() => resolve()));
  }

  serverInfo() {
    return new ServerInfo({ edition: ServerInfo_Edition.Standard, version: VERSION, protocol: PROTOCOL, nodeId: 'local' });
  }

  check(request, url) {
    return verifyAccessToken(tokenOf(request, url), { apiKey: this.apiKey, apiSecret: this.apiSecret });
  }

  onHttp(req, res) {
    const url = new URL(req.url, 'http://localhost');
    if (req.method === 'GET' && url.pathname === '/') {
      res.writeHead(200, { 'Content-Type': 'text/plain' }).end('OK');
      return;
    }
    if (req.method === 'GET' && url.pathname === '/rtc/validate') {
      // What a client asks after a refused WebSocket to learn why.
      try {
        this.check(req, url);
        res.writeHead(200, { 'Content-Type': 'text/plain' }).end('success');
      } catch (err) {
        if (!(err instanceof TokenError)) throw err;
        res.writeHead(401, { 'Content-Type': 'text/plain' }).end(err.message);
      }
      return;
    }
    res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
  }

  onUpgrade(req, socket, head) {
    const url = new URL(req.url, 'http://localhost');
    // "/rtc/v1" (one peer connection) answers 404, which tells LiveKit clients to use "/rtc".
    if (url.pathname !== '/rtc' && url.pathname !== '/rtc/') {
      refuseUpgrade(socket, 404, 'not found');
      return;
    }
    let grant;
    try {
      grant = this.check(req, url);
    } catch (err) {
      if (!(err instanceof TokenError)) throw err;
      this.log.info(`refused a connection: ${err.message}`);
      refuseUpgrade(socket, 401, err.message);
      return;
    }
    this.wss.handleUpgrade(req, socket, head, (ws) => this.onConnection(ws, grant, url.searchParams));
  }

  onConnection(ws, grant, params) {
    let room = this.rooms.get(grant.room);
    if (params.get('reconnect') === '1') {
      // A resume: the same participant on a new socket, its peer connections untouched.
      const participant = room?.participants.get(params.get('sid') ?? '');
      if (participant === undefined || participant.identity !== grant.identity) {
        // Nothing to resume (the server restarted, or the participant is gone): the client joins anew.
        ws.send(this.leaveFrame(DisconnectReason.STATE_MISMATCH, LeaveRequest_Action.RECONNECT));
        ws.close();
        return;
      }
      participant.attach(ws);
      participant.send({ case: 'reconnect', value: new ReconnectResponse({ iceServers: [], serverInfo: this.serverInfo() }) });
      this.log.info(`${grant.identity} resumed in room ${grant.room}`);
      return;
    }
    if (room === undefined) {
      room = new Room(this, grant.room);
      this.rooms.set(grant.room, room);
    }
    const earlier = room.byIdentity(grant.identity);
    if (earlier !== undefined) {
      earlier.leave(DisconnectReason.DUPLICATE_IDENTITY);
      room.remove(earlier, DisconnectReason.DUPLICATE_IDENTITY);
      if (this.rooms.get(grant.room) !== room) {
        room = new Room(this, grant.room);
        this.rooms.set(grant.room, room);
      }
    }
    const participant = new Participant(room, grant, ws, {
      autoSubscribe: params.get('auto_subscribe') !== '0',
      log: this.log,
    });
    this.log.info(`${grant.identity} joined room ${grant.room}`);
    room.add(participant);
  }

  leaveFrame(reason, action) {
    const leave = new LeaveRequest({ canReconnect: action !== LeaveRequest_Action.DISCONNECT, reason, action });
    return new SignalResponse({ message: { case: 'leave', value: leave } }).toBinary();
  }

  dropRoom(room) {
    if (this.rooms.get(room.name) === room) this.rooms.delete(room.name);
    clearInterval(room.speakerTimer);
  }

  async handleRequest(participant, data, isBinary) {
    let request;
    try {
      request = isBinary ? SignalRequest.fromBinary(new Uint8Array(data)) : SignalRequest.fromJsonString(data.toString());
    } catch {
      this.log.debug(`dropped a malformed request from ${participant.identity}`);
      return;
    }
    const { case: kind, value } = request.message;
    try {
      switch (kind) {
        case 'offer':
          await participant.onOffer(value);
          break;
        case 'answer':
          await participant.onAnswer(value);
          break;
        case 'trickle':
          await participant.onTrickle(value);
          break;
        case 'addTrack':
          participant.onAddTrack(value);
          break;
        case 'mute':
          participant.onMute(value);
          break;
        case 'subscription':
          participant.onUpdateSubscription(value);
          break;
        case 'leave':
          participant.room.remove(participant, DisconnectReason.CLIENT_INITIATED);
          break;
        case 'ping':
          participant.send({ case: 'pong', value: BigInt(Date.now()) });
          break;
        case 'pingReq':
          participant.send({ case: 'pongResp', value: new Pong({ lastPingTimestamp: value.timestamp, timestamp: BigInt(Date.now()) }) });
          break;
        default:
          // Track settings, layers, sync state and the rest change nothing on a loopback server.
          break;
      }
    } catch (err) {
      this.log.error(`${kind} from ${participant.identity} failed: ${err.stack ?? err.message}`);
    }
  }
}
