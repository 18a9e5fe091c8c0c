// The media server's options, from the command line and the environment.
import { parseArgs } from 'node:util';

export const USAGE = `usage: node mediaserver/src/main.js [options]

  --host ADDRESS            loopback address to listen on (default 127.0.0.1)
  --port PORT               signalling port (default 7880; 0 picks a free one)
  --api-key KEY             the API key tokens must be issued by (default $VEMRA_MEDIA_API_KEY)
  --api-secret SECRET       the secret tokens are signed with (default $VEMRA_MEDIA_API_SECRET;
                            prefer the variable: a command line is visible to every user)
  --departure-timeout SEC   how long a participant whose signalling socket closed may resume (default 20)
  --verbose                 log every step
  --help                    this text`;

export function parseOptions(argv, env) {
  const { values } = parseArgs({
    args: argv,
    options: {
      host: { type: 'string', default: '127.0.0.1' },
      port: { type: 'string', default: '7880' },
      'api-key': { type: 'string' },
      'api-secret': { type: 'string' },
      'departure-timeout': { type: 'string', default: '20' },
      verbose: { type: 'boolean', default: false },
      help: { type: 'boolean', default: false },
    },
    strict: true,
  });
  if (values.help) return { help: true };
  const host = values.host === 'localhost' ? '127.0.0.1' : values.host;
  if (!/^127\.\d+\.\d+\.\d+$/.test(host) && host !== '::1') {
    throw new Error(`--host must be a loopback address, not ${values.host}`);
  }
  const port = Number(values.port);
  if (!Number.isInteger(port) || port < 0 || port > 65535) throw new Error(`not a port: ${values.port}`);
  const departure = Number(values['departure-timeout']);
  if (!(departure > 0)) throw new Error(`not a positive number of seconds: ${values['departure-timeout']}`);
  const apiKey = values['api-key'] ?? env.VEMRA_MEDIA_API_KEY ?? '';
  const apiSecret = values['api-secret'] ?? env.VEMRA_MEDIA_API_SECRET ?? '';
  if (apiKey === '' || apiSecret === '') {
    throw new Error('no API key or secret: pass --api-key and set VEMRA_MEDIA_API_SECRET (or --api-secret)');
  }
  return { host, port, apiKey, apiSecret, departureTimeoutMs: departure * 1000, verbose: values.verbose };
}
