#!/usr/bin/env node
// The media server's command line. Prints "mediaserver listening on ws://HOST:PORT" on standard output
// when it accepts connections; logs go to standard error. SIGTERM and SIGINT end it.
import { parseOptions, USAGE } from './config.js';
import { MediaServer } from './server.js';

function makeLog(verbose) {
  const line = (level, text) => process.stderr.write(`${new Date().toISOString()} ${level} ${text}\n`);
  return {
    debug: (text) => verbose && line('debug', text),
    info: (text) => line('info', text),
    error: (text) => line('error', text),
  };
}

async function main() {
  let options;
  try {
    options = parseOptions(process.argv.slice(2), process.env);
  } catch (err) {
    process.stderr.write(`mediaserver: ${err.message}\n${USAGE}\n`);
    return 2;
  }
  if (options.help) {
    process.stdout.write(`${USAGE}\n`);
    return 0;
  }
  const server = new MediaServer({ ...options, log: makeLog(options.verbose) });
  let port;
  try {
    port = await server.listen(options.port);
  } catch (err) {
    process.stderr.write(`mediaserver: cannot listen on ${options.host}:${options.port}: ${err.message}\n`);
    return 1;
  }
  const shown = options.host.includes(':') ? `[${options.host}]` : options.host;
  process.stdout.write(`mediaserver listening on ws://${shown}:${port}\n`);
  await new Promise((resolve) => {
    process.once('SIGTERM', resolve);
    process.once('SIGINT', resolve);
  });
  await server.close();
  return 0;
}

main().then((code) => process.exit(code));
