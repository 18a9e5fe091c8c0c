// The little the server reads from a publisher's offer itself: which media section carries which track.

/** The media sections of an SDP: [{ kind, mid, direction, trackId, port }]. */
export function mediaSections(sdp) {
  const sections = [];
  let current = null;
  for (const raw of sdp.split(/\r?\n/)) {
    const line = raw.trim();
    if (line.startsWith('m=')) {
      const [kind, port] = line.slice(2).split(' ');
      current = { kind, mid: '', direction: 'sendrecv', trackId: '', port: Number(port) };
      sections.push(current);
    } else if (current !== null) {
      if (line.startsWith('a=mid:')) current.mid = line.slice(6);
      else if (/^a=(sendrecv|sendonly|recvonly|inactive)$/.test(line)) current.direction = line.slice(2);
      else if (line.startsWith('a=msid:')) current.trackId = line.slice(7).split(' ')[1] ?? '';
    }
  }
  return sections;
}

/** Whether the section still sends media from the offerer's side. */
export function sends(section) {
  return section.port !== 0 && (section.direction === 'sendonly' || section.direction === 'sendrecv');
}

const LOOPBACK = /^(127\.\d+\.\d+\.\d+|::1|localhost)$/i;

/** The address of an ICE candidate line ("candidate:F C udp P ADDRESS PORT typ …"), or ''. */
export function candidateAddress(candidate) {
  const fields = candidate.replace(/^a=/, '').split(' ');
  return fields.length > 5 ? fields[4] : '';
}

export function isLoopback(address) {
  return LOOPBACK.test(address);
}

/**
 * werift writes an inactive media section with port 0, which means "rejected"; a rejected first section
 * takes the whole BUNDLE group down with it in libwebrtc. An inactive section keeps the bundle's port 9;
 * only a section the other side itself rejected (`rejectedMids`) stays at 0.
 */
export function keepInactiveSections(sdp, rejectedMids = new Set()) {
  const lines = sdp.split('\r\n');
  let mLine = -1;
  const fix = (end) => {
    if (mLine < 0) return;
    const mid = lines.slice(mLine, end).find((l) => l.startsWith('a=mid:'))?.slice(6);
    if (/^m=(audio|video) 0 /.test(lines[mLine]) && !rejectedMids.has(mid)) {
      lines[mLine] = lines[mLine].replace(/^(m=\w+) 0 /, '$1 9 ');
    }
  };
  lines.forEach((line, i) => {
    if (line.startsWith('m=')) {
      fix(i);
      mLine = i;
    }
  });
  fix(lines.length);
  return lines.join('\r\n');
}
