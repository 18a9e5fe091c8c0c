// A participant on LiveKit's own Node SDK: its microphone playing a tone, what it hears of another's
// track, joining, publishing and waiting for a subscription. Shared by the SDK test and by the participant
// that the client's tests run beside their own rooms.
import {
  AudioFrame,
  AudioSource,
  AudioStream,
  LocalAudioTrack,
  Room,
  RoomEvent,
  TrackPublishOptions,
  TrackSource,
} from '@livekit/rtc-node';

export const RATE = 48000;

/** A microphone that plays a sine tone until stopped. */
export function tone(frequency) {
  const source = new AudioSource(RATE, 1);
  let running = true;
  let phase = 0;
  const done = (async () => {
    while (running) {
      const frame = AudioFrame.create(RATE, 1, RATE / 100);
      for (let i = 0; i < frame.samplesPerChannel; i++) {
        frame.data[i] = Math.round(10000 * Math.sin(phase));
        phase += (2 * Math.PI * frequency) / RATE;
      }
      await source.captureFrame(frame);
    }
  })();
  return {
    source,
    stop: async () => {
      running = false;
      await done;
    },
  };
}

/** Reads a remote audio track: the dominant frequency (by zero crossings) and peak of 0.5 s of sound. */
export async function listen(track) {
  const stream = new AudioStream(track, RATE, 1);
  const samples = [];
  let frames = 0;
  for await (const frame of stream) {
    frames += 1;
    // Skip the first half second: the jitter buffer and the decoder settle there.
    if (frames > 50) samples.push(...frame.data);
    if (samples.length >= RATE / 2) break;
  }
  let crossings = 0;
  let peak = 0;
  for (let i = 1; i < samples.length; i++) {
    if (samples[i - 1] < 0 && samples[i] >= 0) crossings += 1;
    peak = Math.max(peak, Math.abs(samples[i]));
  }
  return { frequency: crossings / (samples.length / RATE), peak };
}

export async function join(url, token) {
  const room = new Room();
  await room.connect(url, token, { autoSubscribe: true, dynacast: false });
  return room;
}

export async function publish(room, source) {
  const options = new TrackPublishOptions();
  options.source = TrackSource.SOURCE_MICROPHONE;
  const track = LocalAudioTrack.createAudioTrack('microphone', source);
  await room.localParticipant.publishTrack(track, options);
  return track;
}

export function subscribed(room, identity) {
  // A track subscribed while joining is there already; later ones come as events.
  for (const participant of room.remoteParticipants.values()) {
    if (participant.identity !== identity) continue;
    for (const publication of participant.trackPublications.values()) {
      if (publication.track) return Promise.resolve(publication.track);
    }
  }
  return new Promise((resolve) => {
    room.on(RoomEvent.TrackSubscribed, (track, publication, participant) => {
      if (participant.identity === identity) resolve(track);
    });
  });
}
