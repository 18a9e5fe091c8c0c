// The server's small pieces that a wrong branch would break without the end-to-end tests noticing at once.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { parseOptions } from '../src/config.js';
import { keepInactiveSections, mediaSections } from '../src/sdp.js';

const answer = [
  'v=0', 'a=group:BUNDLE 0 1 2',
  'm=audio 0 UDP/TLS/RTP/SAVPF 111', 'a=inactive', 'a=mid:0',
  'm=audio 0 UDP/TLS/RTP/SAVPF 111', 'a=inactive', 'a=mid:1',
  'm=application 9 UDP/DTLS/SCTP webrtc-datachannel', 'a=mid:2', '',
].join('\r\n');

test('inactive sections keep the bundle port; sections the other side rejected stay rejected', () => {
  const cases = [
    [new Set(), ['0:9', '1:9', '2:9']],
    [new Set(['1']), ['0:9', '1:0', '2:9']],
  ];
  for (const [rejected, ports] of cases) {
    const fixed = mediaSections(keepInactiveSections(answer, rejected));
    assert.deepEqual(fixed.map((s) => `${s.mid}:${s.port}`), ports);
  }
});

test('options: loopback only, a key and a secret required, the secret preferably from the environment', () => {
  const env = { VEMRA_MEDIA_API_KEY: 'k', VEMRA_MEDIA_API_SECRET: 's' };
  assert.deepEqual(parseOptions(['--port', '0'], env), {
    host: '127.0.0.1', port: 0, apiKey: 'k', apiSecret: 's', departureTimeoutMs: 20000, verbose: false,
  });
  assert.equal(parseOptions(['--api-secret', 'x'], env).apiSecret, 'x');
  const refused = [
    [['--host', '0.0.0.0'], env, /loopback/],
    [['--host', '192.0.2.1'], env, /loopback/],
    [['--port', '70000'], env, /not a port/],
    [[], { VEMRA_MEDIA_API_KEY: 'k' }, /no API key or secret/],
    [['--departure-timeout', '0'], env, /positive/],
  ];
  for (const [argv, environment, message] of refused) assert.throws(() => parseOptions(argv, environment), message);
});
