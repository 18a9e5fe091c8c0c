// One participant on LiveKit's own Node SDK, run beside the client's tests: it joins with the token
// given, plays a tone as its microphone, and says on stdout (a JSON object a line) that it joined and
// then what it heard of the participant named. It leaves when its standard input closes.
//
//   node test/sdk_participant.js URL TOKEN FREQUENCY LISTEN_TO
import { dispose } from '@livekit/rtc-node';
import { join, listen, publish, subscribed, tone } from './sdk_parts.js';

const [url, token, frequency, listenTo] = process.argv.slice(2);
const say = (object) => process.stdout.write(`${JSON.stringify(object)}\n`);
const inputClosed = new Promise((resolve) => {
  process.stdin.on('end', resolve);
  process.stdin.on('close', resolve);
  process.stdin.resume();
});

try {
  const room = await join(url, token);
  say({ joined: room.localParticipant.identity });
  const heard = subscribed(room, listenTo);
  const microphone = tone(Number(frequency));
  await publish(room, microphone.source);
  // The other side's sound may start a while after the subscription (its ICE checks): listen until
  // there is some, for up to ten seconds.
  const track = await heard;
  let result = await listen(track);
  for (let tries = 1; result.peak === 0 && tries < 20; tries++) result = await listen(track);
  say({ heard: result });
  await inputClosed;
  await microphone.stop();
  await room.disconnect();
} catch (error) {
  say({ error: String(error?.message ?? error) });
  process.exitCode = 1;
} finally {
  await dispose();
}
