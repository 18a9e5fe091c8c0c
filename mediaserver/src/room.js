// Rooms, participants and the RTP they forward to each other.
//
// Each participant has two peer connections, as LiveKit's two-connection mode has them: the publisher
// connection, which the client offers and the server answers, carries what the client sends; the
// subscriber connection, which the server offers, carries the other participants' tracks to it. Packets
// are forwarded as they come, payload untouched; only the header is rewritten for each receiver.
import { randomBytes } from 'node:crypto';
import {
  DisconnectReason,
  LeaveRequest,
  LeaveRequest_Action,
  ParticipantInfo,
  ParticipantInfo_State,
  ParticipantPermission,
  ParticipantUpdate,
  Room as RoomInfo,
  SessionDescription,
  SignalResponse,
  SignalTarget,
  SpeakerInfo,
  SpeakersChanged,
  TrackInfo,
  TrackPublishedResponse,
  TrackType,
  TrackUnpublishedResponse,
} from '@livekit/protocol';
import {
  RTCPeerConnection,
  RTCRtpCodecParameters,
  RtpHeader,
  RtpPacket,
  RTP_EXTENSION_URI,
  useAudioLevelIndication,
  useNACK,
  usePLI,
  useSdesMid,
} from 'werift';
import { candidateAddress, isLoopback, keepInactiveSections, mediaSections, sends } from './sdp.js';

const AUDIO_LEVEL_URI = RTP_EXTENSION_URI.audioLevelIndication;

export function newSid(prefix) {
  return `${prefix}_${randomBytes(9).toString('base64url')}`;
}

// How speaking is judged from the audio-level header extension (RFC 6464: 0 is the loudest, 127 silence;
// the value is the level in -dBov). A participant speaks while, over the last window, enough of their
// packets were louder than the threshold: roughly what LiveKit's own server does.
export const SPEAKER_DEFAULTS = Object.freeze({
  activeLevel: 35,
  windowMs: 500,
  minShare: 0.4,
  intervalMs: 200,
});

function peerConfig(host) {
  return {
    codecs: {
      audio: [
        new RTCRtpCodecParameters({
          mimeType: 'audio/opus',
          clockRate: 48000,
          channels: 2,
          payloadType: 111,
          parameters: 'minptime=10;useinbandfec=1',
        }),
      ],
      video: [
        new RTCRtpCodecParameters({
          mimeType: 'video/VP8',
          clockRate: 90000,
          payloadType: 96,
          rtcpFeedback: [useNACK(), usePLI()],
        }),
      ],
    },
    headerExtensions: {
      audio: [useSdesMid(), useAudioLevelIndication()],
      video: [useSdesMid()],
    },
    // ICE lite: the server only answers the client's checks and never queries a STUN server. Its one host
    // candidate is on the listening address; nothing is gathered from other interfaces.
    iceLite: true,
    iceUseIpv4: false,
    iceUseIpv6: false,
    iceAdditionalHostAddresses: [host],
    iceInterfaceAddresses: host.includes(':') ? { udp6: host } : { udp4: host },
    iceServers: [],
  };
}

/** One track a participant publishes, from its AddTrackRequest on. */
class PublishedTrack {
  constructor(owner, cid, info) {
    this.owner = owner;
    this.cid = cid;
    this.info = info;
    this.remote = null; // werift's MediaStreamTrack once media arrives
    this.receiver = null;
    this.downTracks = new Map(); // subscriber sid → DownTrack
    this.levels = []; // [time ms, level] of recent audio packets
    this.unsubscribeRtp = null;
  }

  get sid() {
    return this.info.sid;
  }

  get published() {
    return this.remote !== null;
  }

  forward(rtp, extensions) {
    if (this.info.type === TrackType.AUDIO) {
      const level = extensions?.[AUDIO_LEVEL_URI];
      if (level !== undefined) {
        const now = Date.now();
        this.levels.push([now, level.level]);
        while (this.levels.length > 0 && now - this.levels[0][0] > 2000) this.levels.shift();
      }
    }
    for (const down of this.downTracks.values()) down.send(rtp, extensions);
  }

  /** The loudness of the last window as [share of loud packets, mean level of those], or null without data. */
  loudness(now, { activeLevel, windowMs }) {
    const recent = this.levels.filter(([at]) => now - at <= windowMs);
    if (recent.length === 0) return null;
    const loud = recent.filter(([, level]) => level <= activeLevel);
    const mean = loud.length === 0 ? 127 : loud.reduce((sum, [, level]) => sum + level, 0) / loud.length;
    // Packets come every 20 ms; a window that is half empty counts its missing packets as silence.
    const expected = Math.max(recent.length, windowMs / 20);
    return [loud.length / expected, mean];
  }

  stop() {
    if (this.unsubscribeRtp !== null) this.unsubscribeRtp();
    this.unsubscribeRtp = null;
    for (const down of [...this.downTracks.values()]) down.subscriber.unsubscribe(this);
  }
}

/** A published track on its way to one subscriber. */
class DownTrack {
  constructor(subscriber, track, transceiver) {
    this.subscriber = subscriber;
    this.track = track;
    this.transceiver = transceiver;
    this.sender = transceiver.sender;
  }

  send(rtp, extensions) {
    // Every receiver gets its own header: the sender rewrites SSRC, payload type and numbering in place, and
    // extension ids are per connection. Only the audio level is carried over, under this connection's id.
    const header = new RtpHeader({
      marker: rtp.header.marker,
      payloadType: rtp.header.payloadType,
      sequenceNumber: rtp.header.sequenceNumber,
      timestamp: rtp.header.timestamp,
      ssrc: rtp.header.ssrc,
    });
    const level = extensions?.[AUDIO_LEVEL_URI];
    if (level !== undefined) {
      const ext = this.sender.headerExtensions.find((e) => e.uri === AUDIO_LEVEL_URI);
      if (ext !== undefined) {
        header.extension = true;
        header.extensions = [{ id: ext.id, payload: Buffer.from([(level.v ? 0x80 : 0) | level.level]) }];
      }
    }
    this.sender.sendRtp(new RtpPacket(header, rtp.payload)).catch(() => {});
  }
}

export class Participant {
  constructor(room, grant, socket, { autoSubscribe = true, log }) {
    this.room = room;
    this.sid = newSid('PA');
    this.identity = grant.identity;
    this.name = grant.name;
    this.metadata = grant.metadata;
    this.attributes = grant.attributes;
    this.grant = grant;
    this.autoSubscribe = autoSubscribe;
    this.joinedAtMs = Date.now();
    this.version = 1;
    this.state = ParticipantInfo_State.ACTIVE;
    this.log = log;
    this.socket = null;
    this.tracks = new Map(); // track sid → PublishedTrack (pending or published)
    this.downTracks = new Map(); // track sid → DownTrack of this participant's subscriptions
    this.closed = false;
    this.departureTimer = null;
    this.pendingCandidates = { [SignalTarget.PUBLISHER]: [], [SignalTarget.SUBSCRIBER]: [] };
    this.subscriberNegotiating = false;
    this.subscriberNegotiateAgain = false;

    const config = peerConfig(room.server.host);
    this.publisher = new RTCPeerConnection(config);
    this.subscriber = new RTCPeerConnection(config);
    this.publisher.onIceCandidate.subscribe((c) => this.trickle(c, SignalTarget.PUBLISHER));
    this.subscriber.onIceCandidate.subscribe((c) => this.trickle(c, SignalTarget.SUBSCRIBER));
    this.publisher.ontrack = ({ track, transceiver }) => this.onMedia(track, transceiver);
    // As the answering side, werift would hand a new section of the client's offer a transceiver that an
    // earlier one left inactive, and lose that earlier section's mid; every section keeps its own.
    this.publisher.onTransceiverAdded.subscribe((transceiver) => {
      transceiver.usedForSender = true;
    });
    this.attach(socket);
  }

  info() {
    return new ParticipantInfo({
      sid: this.sid,
      identity: this.identity,
      name: this.name,
      metadata: this.metadata,
      attributes: this.attributes,
      state: this.state,
      tracks: [...this.tracks.values()].filter((t) => t.published).map((t) => t.info),
      joinedAt: BigInt(Math.floor(this.joinedAtMs / 1000)),
      joinedAtMs: BigInt(this.joinedAtMs),
      version: this.version,
      permission: new ParticipantPermission({
        canSubscribe: this.grant.canSubscribe,
        canPublish: this.grant.canPublish,
        canPublishData: this.grant.canPublishData,
        hidden: this.grant.hidden,
      }),
      isPublisher: [...this.tracks.values()].some((t) => t.published),
    });
  }

  // --- the signalling socket ---------------------------------------------------------------------

  attach(socket) {
    if (this.departureTimer !== null) clearTimeout(this.departureTimer);
    this.departureTimer = null;
    if (this.socket !== null && this.socket !== socket) this.socket.close();
    this.socket = socket;
    socket.on('message', (data, isBinary) => {
      if (this.socket !== socket) return;
      this.room.server.handleRequest(this, data, isBinary);
    });
    socket.on('close', () => {
      if (this.socket !== socket || this.closed) return;
      this.socket = null;
      // The client may resume on a new socket; until then its media keeps flowing.
      this.departureTimer = setTimeout(() => this.room.remove(this, DisconnectReason.SIGNAL_CLOSE),
        this.room.server.departureTimeoutMs);
    });
  }

  send(message) {
    if (this.socket === null || this.socket.readyState !== 1) return;
    this.socket.send(new SignalResponse({ message }).toBinary());
  }

  trickle(candidate, target) {
    if (candidate === undefined || candidate === null || !candidate.candidate) return;
    this.send({
      case: 'trickle',
      value: { candidateInit: JSON.stringify(candidate.toJSON()), target, final: false },
    });
  }

  // --- requests ----------------------------------------------------------------------------------

  async onOffer(sd) {
    const sections = mediaSections(sd.sdp);
    for (const section of sections) {
      const track = [...this.tracks.values()].find((t) => t.cid !== '' && t.cid === section.trackId);
      if (track !== undefined && track.info.mid === '' && sends(section)) track.info.mid = section.mid;
    }
    // A track whose section no longer sends has been unpublished by the client.
    for (const track of [...this.tracks.values()]) {
      if (track.info.mid === '') continue;
      const section = sections.find((s) => s.mid === track.info.mid);
      if (section === undefined || !sends(section)) this.unpublish(track, true);
    }
    await this.publisher.setRemoteDescription({ type: 'offer', sdp: sd.sdp });
    await this.flushCandidates(SignalTarget.PUBLISHER);
    const answer = await this.publisher.createAnswer();
    await this.publisher.setLocalDescription(answer);
    const rejected = new Set(sections.filter((s) => s.port === 0).map((s) => s.mid));
    const sdp = keepInactiveSections(this.publisher.localDescription.sdp, rejected);
    this.send({ case: 'answer', value: new SessionDescription({ type: 'answer', sdp, id: sd.id }) });
  }

  async onAnswer(sd) {
    await this.subscriber.setRemoteDescription({ type: 'answer', sdp: sd.sdp });
    await this.flushCandidates(SignalTarget.SUBSCRIBER);
    this.subscriberNegotiating = false;
    if (this.subscriberNegotiateAgain) {
      this.subscriberNegotiateAgain = false;
      await this.negotiateSubscriber();
    }
  }

  async onTrickle(trickle) {
    let init;
    try {
      init = JSON.parse(trickle.candidateInit);
    } catch {
      return;
    }
    if (typeof init?.candidate !== 'string' || init.candidate === '') return;
    // Media stays on loopback: candidates on other addresses are never tried.
    if (!isLoopback(candidateAddress(init.candidate))) return;
    const target = trickle.target === SignalTarget.SUBSCRIBER ? SignalTarget.SUBSCRIBER : SignalTarget.PUBLISHER;
    this.pendingCandidates[target].push(init);
    await this.flushCandidates(target);
  }

  async flushCandidates(target) {
    const pc = target === SignalTarget.SUBSCRIBER ? this.subscriber : this.publisher;
    if (pc.remoteDescription === null || pc.remoteDescription === undefined) return;
    const queued = this.pendingCandidates[target].splice(0);
    for (const init of queued) {
      try {
        await pc.addIceCandidate(init);
      } catch (err) {
        this.log.debug(`ignored a candidate: ${err.message}`);
      }
    }
  }

  onAddTrack(request) {
    if (!this.grant.canPublish) {
      this.log.info(`${this.identity} may not publish; track ${request.cid} refused`);
      return;
    }
    const info = new TrackInfo({
      sid: newSid('TR'),
      type: request.type,
      name: request.name,
      muted: request.muted,
      width: request.width,
      height: request.height,
      source: request.source,
      disableDtx: request.disableDtx,
      stereo: request.stereo,
      disableRed: true,
      mimeType: request.type === TrackType.AUDIO ? 'audio/opus' : 'video/VP8',
      stream: request.stream,
    });
    const track = new PublishedTrack(this, request.cid, info);
    this.tracks.set(info.sid, track);
    this.send({ case: 'trackPublished', value: new TrackPublishedResponse({ cid: request.cid, track: info }) });
  }

  onMedia(remote, transceiver) {
    const kind = remote.kind === 'audio' ? TrackType.AUDIO : TrackType.VIDEO;
    let track = [...this.tracks.values()].find((t) => !t.published && t.info.mid !== '' && t.info.mid === transceiver.mid);
    // A client that sent no msid: the oldest waiting track of the kind.
    if (track === undefined) track = [...this.tracks.values()].find((t) => !t.published && t.info.type === kind);
    if (track === undefined) {
      this.log.debug(`media without a track request from ${this.identity}`);
      return;
    }
    track.info.mid = transceiver.mid ?? track.info.mid;
    track.remote = remote;
    track.receiver = transceiver.receiver;
    const { unSubscribe } = remote.onReceiveRtp.subscribe((rtp, extensions) => track.forward(rtp, extensions));
    track.unsubscribeRtp = unSubscribe;
    this.version += 1;
    this.room.announce(this);
    for (const other of this.room.participants.values()) {
      if (other !== this && other.autoSubscribe && other.grant.canSubscribe) other.subscribe(track);
    }
  }

  onMute(request) {
    const track = this.tracks.get(request.sid);
    if (track === undefined || track.info.muted === request.muted) return;
    track.info.muted = request.muted;
    if (track.published) {
      this.version += 1;
      this.room.announce(this);
    }
  }

  onUpdateSubscription(request) {
    for (const sid of request.trackSids) {
      const track = this.room.findTrack(sid);
      if (track === undefined || track.owner === this) continue;
      if (request.subscribe && this.grant.canSubscribe) this.subscribe(track);
      else this.unsubscribe(track);
    }
  }

  unpublish(track, tellOwner) {
    this.tracks.delete(track.sid);
    track.stop();
    if (track.published) {
      this.version += 1;
      this.room.announce(this);
    }
    if (tellOwner) this.send({ case: 'trackUnpublished', value: new TrackUnpublishedResponse({ trackSid: track.sid }) });
  }

  // --- subscriptions -----------------------------------------------------------------------------

  subscribe(track) {
    if (this.closed || this.downTracks.has(track.sid) || !track.published) return;
    const kind = track.info.type === TrackType.AUDIO ? 'audio' : 'video';
    // LiveKit clients read "<participant sid>|<track sid>" from the stream id to know whose track it is.
    const transceiver = this.subscriber.addTransceiver(kind, {
      direction: 'sendonly',
      streams: [{ id: `${track.owner.sid}|${track.sid}` }],
    });
    transceiver.sender.trackId = track.sid;
    const down = new DownTrack(this, track, transceiver);
    if (kind === 'video') {
      // A receiver that lost a picture asks for a new key frame; the publisher is the one to make it.
      transceiver.sender.onRtcp.subscribe((packet) => {
        if (packet.type === 206 && track.receiver !== null && track.remote?.ssrc !== undefined) {
          track.receiver.sendRtcpPLI(track.remote.ssrc).catch(() => {});
        }
      });
    }
    this.downTracks.set(track.sid, down);
    track.downTracks.set(this.sid, down);
    this.negotiateSubscriber().catch((err) => this.log.error(`subscriber offer failed: ${err.message}`));
  }

  unsubscribe(track) {
    const down = this.downTracks.get(track.sid);
    if (down === undefined) return;
    this.downTracks.delete(track.sid);
    track.downTracks.delete(this.sid);
    if (this.closed) return;
    try {
      this.subscriber.removeTrack(down.sender);
    } catch (err) {
      this.log.debug(`removing a down track: ${err.message}`);
    }
    this.negotiateSubscriber().catch((err) => this.log.error(`subscriber offer failed: ${err.message}`));
  }

  async negotiateSubscriber() {
    if (this.closed) return;
    if (this.subscriberNegotiating) {
      this.subscriberNegotiateAgain = true;
      return;
    }
    this.subscriberNegotiating = true;
    const offer = await this.subscriber.createOffer();
    await this.subscriber.setLocalDescription(offer);
    const sdp = keepInactiveSections(this.subscriber.localDescription.sdp);
    this.send({ case: 'offer', value: new SessionDescription({ type: 'offer', sdp }) });
  }

  // --- the end -----------------------------------------------------------------------------------

  leave(reason, action = LeaveRequest_Action.DISCONNECT) {
    this.send({
      case: 'leave',
      value: new LeaveRequest({ canReconnect: action !== LeaveRequest_Action.DISCONNECT, reason, action }),
    });
  }

  close() {
    if (this.closed) return;
    this.closed = true;
    this.state = ParticipantInfo_State.DISCONNECTED;
    if (this.departureTimer !== null) clearTimeout(this.departureTimer);
    for (const track of this.tracks.values()) track.stop();
    for (const down of this.downTracks.values()) down.track.downTracks.delete(this.sid);
    this.downTracks.clear();
    if (this.socket !== null) this.socket.close();
    this.socket = null;
    this.publisher.close().catch(() => {});
    this.subscriber.close().catch(() => {});
  }
}

export class Room {
  constructor(server, name) {
    this.server = server;
    this.name = name;
    this.sid = newSid('RM');
    this.createdAtMs = Date.now();
    this.participants = new Map(); // sid → Participant
    this.speakers = new Map(); // sid → level of those speaking now
    this.speakerTimer = setInterval(() => this.updateSpeakers(), server.speaker.intervalMs);
  }

  info() {
    return new RoomInfo({
      sid: this.sid,
      name: this.name,
      emptyTimeout: 300,
      departureTimeout: Math.round(this.server.departureTimeoutMs / 1000),
      creationTime: BigInt(Math.floor(this.createdAtMs / 1000)),
      creationTimeMs: BigInt(this.createdAtMs),
      numParticipants: this.visible().length,
    });
  }

  visible(except = null) {
    return [...this.participants.values()].filter((p) => p !== except && !p.grant.hidden);
  }

  byIdentity(identity) {
    return [...this.participants.values()].find((p) => p.identity === identity);
  }

  findTrack(sid) {
    for (const p of this.participants.values()) {
      const track = p.tracks.get(sid);
      if (track !== undefined) return track;
    }
    return undefined;
  }

  add(participant) {
    this.participants.set(participant.sid, participant);
    participant.send({
      case: 'join',
      value: {
        room: this.info(),
        participant: participant.info(),
        otherParticipants: this.visible(participant).map((p) => p.info()),
        serverVersion: this.server.version,
        iceServers: [],
        // The client offers its publisher connection at once; the server offers the subscriber one when
        // there is something to send.
        subscriberPrimary: false,
        pingTimeout: 15,
        pingInterval: 5,
        serverInfo: this.server.serverInfo(),
      },
    });
    this.announce(participant);
    if (participant.autoSubscribe && participant.grant.canSubscribe) {
      for (const other of this.participants.values()) {
        if (other === participant) continue;
        for (const track of other.tracks.values()) participant.subscribe(track);
      }
    }
  }

  /** Tells everyone else what the participant looks like now. */
  announce(participant) {
    if (participant.grant.hidden) return;
    const update = new ParticipantUpdate({ participants: [participant.info()] });
    for (const other of this.participants.values()) {
      if (other !== participant) other.send({ case: 'update', value: update });
    }
  }

  remove(participant, reason) {
    if (this.participants.get(participant.sid) !== participant) return;
    this.participants.delete(participant.sid);
    this.speakers.delete(participant.sid);
    participant.close();
    this.server.log.info(`${participant.identity} left room ${this.name} (${DisconnectReason[reason]})`);
    const info = participant.info();
    info.disconnectReason = reason;
    if (!participant.grant.hidden) {
      const update = new ParticipantUpdate({ participants: [info] });
      for (const other of this.participants.values()) other.send({ case: 'update', value: update });
    }
    if (this.participants.size === 0) this.server.dropRoom(this);
  }

  updateSpeakers() {
    const now = Date.now();
    const settings = this.server.speaker;
    const speaking = new Map();
    for (const participant of this.participants.values()) {
      for (const track of participant.tracks.values()) {
        if (track.info.type !== TrackType.AUDIO || track.info.muted || !track.published) continue;
        const loudness = track.loudness(now, settings);
        if (loudness === null || loudness[0] < settings.minShare) continue;
        const level = 10 ** (-loudness[1] / 20);
        speaking.set(participant.sid, Math.max(level, speaking.get(participant.sid) ?? 0));
      }
    }
    const changed = speaking.size !== this.speakers.size || [...speaking.keys()].some((sid) => !this.speakers.has(sid));
    if (!changed) return;
    // The whole list of those speaking, and those who stopped: clients that replace their list and clients
    // that merge the changes both end up right.
    const infos = [...speaking].map(([sid, level]) => new SpeakerInfo({ sid, level, active: true }));
    for (const sid of this.speakers.keys()) {
      if (!speaking.has(sid)) infos.push(new SpeakerInfo({ sid, level: 0, active: false }));
    }
    this.speakers = speaking;
    const message = new SpeakersChanged({ speakers: infos });
    for (const participant of this.participants.values()) participant.send({ case: 'speakersChanged', value: message });
  }

  close(reason) {
    clearInterval(this.speakerTimer);
    for (const participant of [...this.participants.values()]) {
      participant.leave(reason);
      this.remove(participant, reason);
    }
  }
}

