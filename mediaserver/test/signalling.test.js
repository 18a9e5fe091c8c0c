// The signalling protocol at the message level, with a bare WebSocket client: who is let in, what a
// joining participant and the others are told, and how a participant goes or comes back.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  DisconnectReason,
  LeaveRequest,
  LeaveRequest_Action,
  ParticipantInfo_State,
  TrackSource,
  TrackType,
} from '@livekit/protocol';
import { SignalClient, refusal, startServer, token } from './helpers.js';

let server;
let url;
before(async () => {
  ({ server, url } = await startServer({ departureTimeoutMs: 400 }));
});
after(() => server.close());

describe('refused tokens', () => {
  const now = Math.floor(Date.now() / 1000);
  const cases = [
    ['no token', '', 'no access token'],
    ['not a JWT', 'abc.def', 'malformed token'],
    ['signed with another secret', token({ secret: 'another-secret' }), 'invalid token signature'],
    ['expired', token({ exp: now - 1 }), 'token is expired'],
    ['not valid yet', token({ nbf: now + 3600 }), 'token is not valid yet'],
    ['without expiry', token({ exp: undefined }), 'token has no expiry'],
    ['from another API key', token({ iss: 'other-key' }), 'unknown API key'],
    ['without identity', token({ sub: '' }), 'token has no identity'],
    ['without a room', token({ grant: { room: '' } }), 'token names no room'],
    ['not allowed to join', token({ grant: { roomJoin: false } }), 'token does not grant joining a room'],
    ['without any video grant', token({ video: undefined }), 'token grants no room'],
    ['signed with "none"', noneSigned(), 'unsupported signing algorithm'],
  ];
  for (const [name, accessToken, reason] of cases) {
    test(name, async () => {
      const answer = await refusal(`${url}/rtc?access_token=${encodeURIComponent(accessToken)}`);
      assert.deepEqual(answer, { status: 401, body: reason });
      // The check a client makes after a refusal gives the same reason.
      const validate = await fetch(`${url.replace('ws:', 'http:')}/rtc/validate`, {
        headers: { Authorization: `Bearer ${accessToken}` },
      });
      assert.equal(validate.status, 401);
      assert.equal(await validate.text(), reason);
    });
  }

  test('a good token passes the check and the token in the header is read as well', async () => {
    const validate = await fetch(`${url.replace('ws:', 'http:')}/rtc/validate?access_token=${token()}`);
    assert.equal(validate.status, 200);
    assert.equal(server.rooms.size, 0, 'checking joins nobody');
  });

  test('the one-connection path is absent, so clients fall back to /rtc', async () => {
    const answer = await refusal(`${url}/rtc/v1?access_token=${token()}`);
    assert.equal(answer.status, 404);
  });
});

function noneSigned() {
  const good = token();
  const [, body] = good.split('.');
  return `${Buffer.from(JSON.stringify({ alg: 'none', typ: 'JWT' })).toString('base64url')}.${body}.`;
}

async function joined(identity, room = 'room-1', grant = {}) {
  const client = await SignalClient.connect(url, token({ identity, room, grant }));
  client.join = await client.next('join');
  return client;
}

test('a joining participant learns the room and who is there; the others learn of it', async () => {
  const alice = await joined('alice');
  assert.equal(alice.join.room.name, 'room-1');
  assert.match(alice.join.room.sid, /^RM_/);
  assert.match(alice.join.participant.sid, /^PA_/);
  assert.equal(alice.join.participant.identity, 'alice');
  assert.equal(alice.join.otherParticipants.length, 0);
  // Two peer connections, the client's publisher offered first.
  assert.equal(alice.join.subscriberPrimary, false);

  const bob = await joined('bob');
  assert.deepEqual(bob.join.otherParticipants.map((p) => p.identity), ['alice']);
  const update = await alice.next('update', (u) => u.participants.some((p) => p.identity === 'bob'));
  assert.equal(update.participants[0].sid, bob.join.participant.sid);
  assert.equal(update.participants[0].state, ParticipantInfo_State.ACTIVE);

  // Someone in another room is neither listed nor announced.
  const from = alice.messages.length;
  const carol = await joined('carol', 'room-2');
  assert.equal(carol.join.otherParticipants.length, 0);
  const dave = await joined('dave');
  await alice.next('update', (u) => u.participants.some((p) => p.identity === 'dave'), { from });
  assert.ok(!alice.messages.slice(from).some((m) => m.case === 'update' && m.value.participants.some((p) => p.identity === 'carol')));

  for (const client of [alice, bob, carol, dave]) client.send('leave', new LeaveRequest({ reason: DisconnectReason.CLIENT_INITIATED }));
  for (const client of [alice, bob, carol, dave]) client.close();
});

test('a track request is answered with its published form before any media', async () => {
  const alice = await joined('alice-tracks');
  alice.send('addTrack', { cid: 'local-mic', name: 'microphone', type: TrackType.AUDIO, source: TrackSource.MICROPHONE, muted: true });
  const published = await alice.next('trackPublished');
  assert.equal(published.cid, 'local-mic');
  assert.match(published.track.sid, /^TR_/);
  assert.equal(published.track.type, TrackType.AUDIO);
  assert.equal(published.track.source, TrackSource.MICROPHONE);
  assert.equal(published.track.muted, true);
  alice.close();
});

test('pings are answered in both forms', async () => {
  const alice = await joined('alice-ping');
  alice.send('ping', 1234n);
  alice.send('pingReq', { timestamp: 5678n, rtt: 0n });
  await alice.next('pong');
  const pong = await alice.next('pongResp');
  assert.equal(pong.lastPingTimestamp, 5678n);
  alice.close();
});

describe('leaving and coming back', () => {
  test('a leave is told to the others at once, with its reason', async () => {
    const alice = await joined('alice-leave', 'leave-room');
    const bob = await joined('bob-leave', 'leave-room');
    alice.send('leave', new LeaveRequest({ reason: DisconnectReason.CLIENT_INITIATED }));
    const update = await bob.next('update', (u) => u.participants.some((p) => p.state === ParticipantInfo_State.DISCONNECTED));
    assert.equal(update.participants[0].identity, 'alice-leave');
    assert.equal(update.participants[0].disconnectReason, DisconnectReason.CLIENT_INITIATED);
    bob.close();
  });

  test('the same identity joining again replaces the earlier participant', async () => {
    const first = await joined('alice-twice', 'twice-room');
    const second = await joined('alice-twice', 'twice-room');
    const leave = await first.next('leave');
    assert.equal(leave.reason, DisconnectReason.DUPLICATE_IDENTITY);
    assert.equal(leave.action, LeaveRequest_Action.DISCONNECT);
    assert.equal(second.join.otherParticipants.length, 0);
    assert.equal(server.rooms.get('twice-room').participants.size, 1);
    second.close();
  });

  test('a lost socket may resume within the departure time and keeps its place', async () => {
    const alice = await joined('alice-resume', 'resume-room');
    const bob = await joined('bob-resume', 'resume-room');
    alice.ws.terminate();
    const again = await SignalClient.connect(
      url,
      token({ identity: 'alice-resume', room: 'resume-room' }),
      `&reconnect=1&sid=${alice.join.participant.sid}`,
    );
    await again.next('reconnect');
    await new Promise((resolve) => setTimeout(resolve, 600));
    assert.ok(!bob.messages.some((m) => m.case === 'update' && m.value.participants.some((p) => p.state === ParticipantInfo_State.DISCONNECTED)));
    assert.equal(server.rooms.get('resume-room').participants.size, 2);
    again.close();
    // Without a resume the participant is gone once the departure time has passed.
    const update = await bob.next('update', (u) => u.participants.some((p) => p.state === ParticipantInfo_State.DISCONNECTED));
    assert.equal(update.participants[0].disconnectReason, DisconnectReason.SIGNAL_CLOSE);
    bob.close();
  });

  test('resuming a participant the server does not know asks for a full reconnect', async () => {
    const stranger = await SignalClient.connect(url, token({ identity: 'nobody' }), '&reconnect=1&sid=PA_unknown');
    const leave = await stranger.next('leave');
    assert.equal(leave.action, LeaveRequest_Action.RECONNECT);
    assert.equal(leave.reason, DisconnectReason.STATE_MISMATCH);
  });

  test("another identity cannot resume someone's session", async () => {
    const alice = await joined('alice-owned', 'owned-room');
    const mallory = await SignalClient.connect(url, token({ identity: 'mallory', room: 'owned-room' }), `&reconnect=1&sid=${alice.join.participant.sid}`);
    const leave = await mallory.next('leave');
    assert.equal(leave.action, LeaveRequest_Action.RECONNECT);
    alice.send('ping', 1n);
    await alice.next('pong');
    alice.close();
  });
});
