// Access tokens as LiveKit issues them: a JWT signed with HS256 by the API secret, the API key as its
// issuer, the participant's identity as its subject and a `video` grant naming the room.
import { createHmac, timingSafeEqual } from 'node:crypto';

export class TokenError extends Error {}

function decodeSegment(segment, what) {
  if (!/^[A-Za-z0-9_-]*$/.test(segment)) throw new TokenError(`${what} is not base64url`);
  try {
    return JSON.parse(Buffer.from(segment, 'base64url').toString('utf8'));
  } catch {
    throw new TokenError(`${what} is not JSON`);
  }
}

/**
 * Checks a token and answers what it grants: { identity, name, metadata, attributes, room, grant, claims }.
 * Throws TokenError with the reason a client may be told. `now` is in seconds.
 */
export function verifyAccessToken(token, { apiKey, apiSecret, now = Date.now() / 1000 }) {
  if (typeof token !== 'string' || token === '') throw new TokenError('no access token');
  const parts = token.split('.');
  if (parts.length !== 3) throw new TokenError('malformed token');
  const header = decodeSegment(parts[0], 'token header');
  if (header === null || typeof header !== 'object' || header.alg !== 'HS256') {
    throw new TokenError('unsupported signing algorithm');
  }
  const expected = createHmac('sha256', apiSecret).update(`${parts[0]}.${parts[1]}`).digest();
  const given = Buffer.from(parts[2], 'base64url');
  if (given.length !== expected.length || !timingSafeEqual(given, expected)) {
    throw new TokenError('invalid token signature');
  }
  const claims = decodeSegment(parts[1], 'token claims');
  if (claims === null || typeof claims !== 'object') throw new TokenError('token claims are not an object');
  if (claims.iss !== apiKey) throw new TokenError('unknown API key');
  if (typeof claims.exp !== 'number') throw new TokenError('token has no expiry');
  if (claims.exp <= now) throw new TokenError('token is expired');
  if (typeof claims.nbf === 'number' && claims.nbf > now) throw new TokenError('token is not valid yet');
  if (typeof claims.sub !== 'string' || claims.sub === '') throw new TokenError('token has no identity');
  const grant = claims.video;
  if (grant === null || typeof grant !== 'object') throw new TokenError('token grants no room');
  if (grant.roomJoin !== true) throw new TokenError('token does not grant joining a room');
  if (typeof grant.room !== 'string' || grant.room === '') throw new TokenError('token names no room');
  return {
    identity: claims.sub,
    name: typeof claims.name === 'string' ? claims.name : '',
    metadata: typeof claims.metadata === 'string' ? claims.metadata : '',
    attributes: claims.attributes !== null && typeof claims.attributes === 'object' ? claims.attributes : {},
    room: grant.room,
    // LiveKit's defaults: a grant that does not mention publishing or subscribing allows it.
    canPublish: grant.canPublish !== false,
    canSubscribe: grant.canSubscribe !== false,
    canPublishData: grant.canPublishData !== false,
    hidden: grant.hidden === true,
    claims,
  };
}

/** Signs a token the way LiveKit's server SDKs do; the tests and tools use it. */
export function signAccessToken(claims, apiSecret) {
  const header = Buffer.from(JSON.stringify({ alg: 'HS256', typ: 'JWT' })).toString('base64url');
  const body = Buffer.from(JSON.stringify(claims)).toString('base64url');
  const signature = createHmac('sha256', apiSecret).update(`${header}.${body}`).digest('base64url');
  return `${header}.${body}.${signature}`;
}
