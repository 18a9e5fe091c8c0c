// LiveKit's own Node SDK (its Rust engine and libwebrtc underneath) against this server: two participants
// join one room with tokens minted by LiveKit's server SDK, each hears the other's tone, speaking is
// reported for the one who talks, a mute reaches the listener and silences the speaker, a leave is seen.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import path from 'node:path';
import { RoomEvent, dispose } from '@livekit/rtc-node';
import { LocalTrackMuteRequest } from '@livekit/rtc-ffi-bindings';
import { AccessToken } from 'livekit-server-sdk';
import { API_KEY, API_SECRET, startServer, waitFor } from './helpers.js';
import { join as joinWith, listen, publish, subscribed, tone } from './sdk_parts.js';

const require = createRequire(import.meta.url);
// The SDK of this version has no mute call of its own; its engine has, and this asks for it.
const { FfiClient } = require(path.join(path.dirname(require.resolve('@livekit/rtc-node')), 'ffi_client.cjs'));

async function lkToken(identity, room) {
  const token = new AccessToken(API_KEY, API_SECRET, { identity, name: identity, ttl: '10m' });
  token.addGrant({ roomJoin: true, room, canPublish: true, canSubscribe: true });
  return token.toJwt();
}

async function join(url, identity) {
  return joinWith(url, await lkToken(identity, 'sdk-room'));
}

let server;
let url;
before(async () => {
  ({ server, url } = await startServer({ speaker: { intervalMs: 100 } }));
});
after(async () => {
  await server.close();
  await dispose();
});

test('two participants on the SDK hear each other, speak, mute and leave', { timeout: 60000 }, async () => {
  const alice = await join(url, 'alice');
  const bob = await join(url, 'bob');
  assert.deepEqual([...bob.remoteParticipants.values()].map((p) => p.identity), ['alice']);

  const speakers = [];
  bob.on(RoomEvent.ActiveSpeakersChanged, (list) => speakers.push(list.map((p) => p.identity)));
  const aliceHeardByBob = subscribed(bob, 'alice');
  const bobHeardByAlice = subscribed(alice, 'bob');
  const aliceTone = tone(440);
  const bobTone = tone(660);
  const aliceTrack = await publish(alice, aliceTone.source);
  await publish(bob, bobTone.source);

  const [atBob, atAlice] = await Promise.all([aliceHeardByBob, bobHeardByAlice]);
  const [heardByBob, heardByAlice] = await Promise.all([listen(atBob), listen(atAlice)]);
  // Opus keeps a pure tone's pitch; each side hears the other's, not its own and not silence.
  assert.ok(Math.abs(heardByBob.frequency - 440) < 20, `bob heard ${heardByBob.frequency} Hz`);
  assert.ok(Math.abs(heardByAlice.frequency - 660) < 20, `alice heard ${heardByAlice.frequency} Hz`);
  assert.ok(heardByBob.peak > 2000 && heardByAlice.peak > 2000);

  await waitFor(() => speakers.some((list) => list.includes('alice')), 5000, 'alice among the speakers');

  // Alice mutes: bob's copy of her publication says so, and she drops out of the speakers.
  const muted = new Promise((resolve) => {
    bob.on(RoomEvent.TrackMuted, (publication, participant) => {
      if (participant.identity === 'alice') resolve(publication);
    });
  });
  FfiClient.instance.request({
    message: { case: 'localTrackMute', value: new LocalTrackMuteRequest({ trackHandle: aliceTrack.ffi_handle.handle, mute: true }) },
  });
  assert.equal((await muted).muted, true);
  const mutedAt = speakers.length;
  await waitFor(() => speakers.length > mutedAt && !speakers.at(-1).includes('alice'), 5000, 'alice no longer speaking');

  const gone = new Promise((resolve) => bob.on(RoomEvent.ParticipantDisconnected, (p) => resolve(p.identity)));
  await aliceTone.stop();
  await alice.disconnect();
  assert.equal(await gone, 'alice');
  assert.equal(bob.remoteParticipants.size, 0);

  await bobTone.stop();
  await bob.disconnect();
  await waitFor(() => server.rooms.size === 0, 5000, 'the empty room to go');
});
