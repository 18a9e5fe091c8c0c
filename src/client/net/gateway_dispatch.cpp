/*
 * Turns JSON messages of the realtime connection into store updates, toasts and plugged-in
 * effects. The constructor fills a table from type text to handler and, given a gateway, registers
 * dispatch() as its frame handler. dispatch() looks the type up; the table entry then parses the
 * message into its typed form and calls the matching handle() overload. Handlers change client
 * state through transition functions passed to the store, and leave REST refreshes and sounds to
 * the effects. Chat messages do nothing until setMessageActions() has been called, and an effect
 * that was not set is skipped.
 */
#include "net/gateway_dispatch.h"

#include "net/gateway.h"
#include "net/gateway_outbound.h"
#include "state/app_store.h"
#include "state/calls.h"
#include "state/community_transitions.h"
#include "state/forum_posts.h"
#include "state/message_actions.h"
#include "state/presence.h"
#include "state/voice_state.h"

#include <QDateTime>
#include <QTimer>
#include <cmath>

namespace vemra::client::net {

using namespace inbound;

namespace {

// The leading space belongs to the result, so a missing name leaves neither a trailing space nor
// empty quotes in the sentence.
QString inQuotes(const QString& name)
{
    return name.isEmpty() ? QString() : QStringLiteral(" «") + name + QStringLiteral("»");
}

} // namespace

namespace moderation_text {

QString kicked(const QString& serverName)
{
    return QStringLiteral("Вы были исключены с сервера") + inQuotes(serverName);
}

QString banned(const QString& serverName, qint64 expiresAt)
{
    QString text = QStringLiteral("Вы забанены на сервере") + inQuotes(serverName);
    // Zero and negative values both read as a permanent ban; a positive one is shown in the local
    // time zone.
    if (expiresAt > 0)
        text += QStringLiteral(" до ")
            + QDateTime::fromMSecsSinceEpoch(expiresAt).toString(QStringLiteral("dd.MM.yyyy, HH:mm:ss"));
    else
        text += QStringLiteral(" навсегда");
    return text;
}

QString timedOut(const QString& serverName, qint64 until, qint64 now)
{
    // Rounds up to whole minutes and never shows less than one: 61000 ms left gives 2, and an
    // `until` already in the past gives 1. The divisor is a floating-point number because integer
    // division would drop the remainder before ceil() sees it.
    const auto minutes = std::max<qint64>(1, static_cast<qint64>(std::ceil((until - now) / 60000.0)));
    return QStringLiteral("Вы в тайм-ауте на сервере") + inQuotes(serverName) + QStringLiteral(" — примерно ")
        + QString::number(minutes) + QStringLiteral(" мин.");
}

} // namespace moderation_text

GatewayDispatch::GatewayDispatch(AppStore* store, Gateway* gateway, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_gateway(gateway)
    , m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    // A type missing from this list is dropped by dispatch() even if a handle() overload exists
    // for it. The order of the lines does not matter as long as the type texts differ.
    on<Identified>();
    on<ResyncDone>();
    on<ResyncTooOld>();
    on<Pong>();
    on<AccountDeleted>();

    on<ChatMessage>();
    on<MessageEdited>();
    on<MessageDeleted>();
    on<ReactionAdded>();
    on<ReactionRemoved>();
    on<MessagePinned>();
    on<MessageUnpinned>();
    on<ChatDenied>();
    on<Typing>();
    on<MessageRead>();

    on<PresenceSnapshot>();
    on<UserStatusChanged>();
    on<UserProfileChanged>();
    on<UserBadgeChanged>();
    on<UserDeleted>();
    on<FriendsChanged>();

    on<GlobalVoiceState>();
    on<VoiceStateUpdate>();
    on<VoiceMove>();

    on<IncomingCall>();
    on<CallRinging>();
    on<CallAccepted>();
    on<CallStarted>();
    on<CallDeclined>();
    on<CallCanceled>();
    on<CallEnded>();
    on<CallBusy>();
    on<CallFailed>();

    on<ServersChanged>();
    on<ServerBadgeChanged>();
    on<RolesChanged>();
    on<MemberAppearanceChanged>();
    on<ServerKicked>();
    on<ServerBanned>();
    on<ServerTimedOut>();
    on<ServerInvite>();
    on<ServerInviteAccepted>();
    on<ServerInviteDeclined>();

    on<ForumPostCreated>();
    on<ForumPostUpdated>();
    on<ForumPostDeleted>();

    if (gateway) {
        // The gateway keeps the handler after the dispatch is destroyed, so the lambda goes
        // through a guarded pointer and a late frame does nothing.
        QPointer<GatewayDispatch> self(this);
        gateway->setFrameHandler([self](const QJsonObject& message) {
            if (self)
                self->dispatch(message);
        });
    }
}

// The type that Message::fromJson returns selects the handle() overload at compile time, so a new
// message needs that overload, a `type` and one line in the constructor. Capturing `this` is fine
// because the table holding the lambda is a member and goes away with the object.
template <class Message> void GatewayDispatch::on()
{
    m_table.insert(QString(Message::type), [this](const QJsonObject& message) { handle(Message::fromJson(message)); });
}

bool GatewayDispatch::dispatch(const QJsonObject& message)
{
    // A missing key yields an undefined value, which is not a string, so absent, null and numeric
    // types all end here.
    const QJsonValue type = message.value(QLatin1String("type"));
    if (!type.isString())
        return false;
    const auto it = m_table.constFind(type.toString());
    if (it == m_table.constEnd())
        return false;
    (*it)(message);
    // True means only that a handler ran; it may still have ignored the message, as chat messages
    // are when no message actions are set.
    return true;
}

void GatewayDispatch::toast(const QString& text, const QString& type)
{
    m_store->pushToast(text, type);
}

void GatewayDispatch::run(const std::function<void()>& effect)
{
    if (effect)
        effect();
}

void GatewayDispatch::runFor(const std::function<void(const QString&)>& effect, const QString& id)
{
    if (effect)
        effect(id);
}

// Empty when nobody is signed in. A comparison with an id from a message must therefore also check
// that id for emptiness, or two empty strings would count as the same user.
QString GatewayDispatch::myId() const
{
    const auto& user = m_store->state().currentUser;
    return user ? user->id : QString();
}

// One-to-one calls are joined with an empty server id, so the emptiness check keeps a message that
// names no server from matching such a call.
bool GatewayDispatch::inVoiceOn(const QString& serverId) const
{
    const auto& voice = m_store->state().voiceConnection;
    return voice && !serverId.isEmpty() && voice->serverId == serverId;
}

void GatewayDispatch::leaveVoice()
{
    // The qualified name is needed because the member function hides the free one. The transition
    // is computed from the state on entry and handed to the store last, so a store change made by
    // an effect in between would not be part of `leave.state`.
    VoiceLeave leave = client::leaveVoice(m_store->state());
    if (!leave.sendCallEndFor.isEmpty())
        m_store->sendWsMessage(outbound::callEnd(leave.sendCallEndFor));
    run(m_effects.stopCallTones);
    if (leave.playLeaveCue)
        run(m_effects.playLeaveCue);
    m_store->apply(std::move(leave.state));
}

// --- Session and synchronisation ---

void GatewayDispatch::handle(const Identified&)
{
    if (m_gateway)
        m_gateway->onIdentified();
}

// Registered although it does nothing, so that dispatch() reports the type as handled.
void GatewayDispatch::handle(const ResyncDone&) { }

void GatewayDispatch::handle(const ResyncTooOld&)
{
    if (m_gateway)
        m_gateway->onResyncTooOld();
}

void GatewayDispatch::handle(const Pong&)
{
    if (m_gateway)
        m_gateway->onPong();
}

void GatewayDispatch::handle(const AccountDeleted&)
{
    // The token deletion is requested before the user record is cleared, so code reacting to the
    // sign-out runs after that request.
    run(m_effects.deleteStoredToken);
    m_store->setCurrentUser(std::nullopt);
}

// --- Messages, reactions, pins, typing, reads ---

void GatewayDispatch::setMessageActions(MessageActions* messages)
{
    // Dropping the old connection first keeps one arrival from bumping a forum post twice when the
    // same actions object is set again.
    if (m_messages)
        m_messages->disconnect(this);
    m_messages = messages;
    if (!messages)
        return;
    // The bump hangs on the signal and not on the chat message handler, so it follows what the
    // message actions report as an arrival.
    connect(messages, &MessageActions::chatArrived, this, [this](const QString& roomId, qint64 timestamp) {
        m_store->update(bumpForumPostActivity, roomId, std::optional(timestamp), now());
    });
}

void GatewayDispatch::handle(const ChatMessage& m)
{
    if (!m_messages)
        return;
    MessageRecord record;
    record.id = m.id;
    record.userId = m.userId;
    record.name = m.name;
    record.avatar = m.avatar;
    record.avatarFrame = m.avatarFrame;
    record.badge = m.badge;
    record.text = m.text;
    record.timestamp = m.timestamp;
    // Without the emptiness check, a message lacking a sender would be marked as the user's own
    // while nobody is signed in.
    record.isSelf = !m.userId.isEmpty() && m.userId == myId();
    record.channelId = m.channelId;
    record.replyTo = m.replyTo;
    m_messages->receiveChatMessage(std::move(record));
}

void GatewayDispatch::handle(const MessageEdited& m)
{
    if (m_messages)
        m_messages->editMessage(m.messageId, m.newText);
}

void GatewayDispatch::handle(const MessageDeleted& m)
{
    if (m_messages)
        m_messages->receiveMessageDeleted(m.messageId, m.channelId);
}

void GatewayDispatch::handle(const ReactionAdded& m)
{
    if (m_messages)
        m_messages->applyReactionAdded(ReactionEvent { m.messageId, m.emoji, m.userId, m.name, m.avatar });
}

void GatewayDispatch::handle(const ReactionRemoved& m)
{
    // A removal passes no name or avatar; both reaction events share one type, and those two
    // fields stay empty here.
    if (m_messages)
        m_messages->applyReactionRemoved(ReactionEvent { m.messageId, m.emoji, m.userId, {}, {} });
}

void GatewayDispatch::handle(const MessagePinned& m)
{
    if (!m_messages)
        return;
    PinnedMessageRecord pin;
    pin.id = m.messageId;
    pin.userId = m.userId;
    pin.name = m.name;
    pin.avatar = m.avatar;
    pin.avatarFrame = m.avatarFrame;
    pin.text = m.text;
    pin.timestamp = m.timestamp;
    pin.channelId = m.channelId;
    // The pin time is this client's clock at receipt, while `timestamp` comes from the message.
    // Two clients can thus hold different pin times for the same pin.
    pin.pinnedAt = now();
    m_messages->pinMessage(m.channelId, std::move(pin));
}

void GatewayDispatch::handle(const MessageUnpinned& m)
{
    if (m_messages)
        m_messages->unpinMessage(m.channelId, m.messageId);
}

void GatewayDispatch::handle(const Typing& m)
{
    if (m_messages)
        m_messages->receiveTyping(m.channelId, m.userId, m.name, m.avatar, m.at);
}

void GatewayDispatch::handle(const MessageRead& m)
{
    if (m_messages)
        m_messages->updateRoomRead(m.channelId, m.userId, m.timestamp);
}

void GatewayDispatch::handle(const ChatDenied& m)
{
    // The service's text is shown as it came; a denial without text stays silent.
    if (!m.message.isEmpty())
        toast(m.message, QStringLiteral("error"));
}

// --- Presence and profiles ---

void GatewayDispatch::handle(const PresenceSnapshot& m)
{
    // Entries are copied from the wire type into the type the state transition takes, and the
    // whole snapshot is applied in one update with a single time.
    std::vector<PresenceUpdate> users;
    users.reserve(m.users.size());
    for (const PresenceEntry& entry : m.users)
        users.push_back({ entry.userId, entry.status, entry.activity, entry.customStatus });
    m_store->update(applyPresenceSnapshot, users, now());
}

void GatewayDispatch::handle(const UserStatusChanged& m)
{
    // Changes to the signed-in user's own status are ignored here. The snapshot handler has no
    // such filter and passes all its entries on.
    if (m.userId.isEmpty() || m.userId == myId())
        return;
    m_store->update(
        applyUserStatusChange, m.userId, m.status, m.activity, std::optional(m.customStatus), m.lastSeen, now());
}

void GatewayDispatch::handle(const UserProfileChanged& m)
{
    m_store->update(applyUserProfileChange, m.userId, ProfileChange { m.name, m.avatar, m.avatarFrame });
}

void GatewayDispatch::handle(const UserBadgeChanged& m)
{
    m_store->update(applyUserBadgeChange, m.userId, m.badge);
}

void GatewayDispatch::handle(const UserDeleted& m)
{
    if (!m.userId.isEmpty())
        m_store->update(removeUserLocally, m.userId);
}

void GatewayDispatch::handle(const FriendsChanged& m)
{
    // Only a message addressed to the signed-in user triggers the refresh; the emptiness check
    // covers the signed-out case, where myId() is empty too.
    if (!m.userId.isEmpty() && m.userId == myId())
        run(m_effects.refreshFriends);
}

// --- Voice state ---

void GatewayDispatch::handle(const GlobalVoiceState& m)
{
    // Keyed by user id, so if a user is listed twice the later entry wins.
    QMap<QString, VoiceStateEntry> states;
    for (const VoiceStateItem& item : m.states)
        states.insert(item.userId, VoiceStateEntry { item.roomId, item.name, item.avatar, item.avatarFrame, {} });
    m_store->update(setGlobalVoiceState, std::move(states));
}

void GatewayDispatch::handle(const VoiceStateUpdate& m)
{
    m_store->update(updateGlobalVoiceState, m.userId, m.roomId, m.name, m.avatar, m.avatarFrame);
}

void GatewayDispatch::handle(const VoiceMove& m)
{
    // One message type carries two orders: a room id means a move into that room, an empty one
    // means a disconnect.
    if (!m.roomId.isEmpty()) {
        // Without a server id the room is taken to be on the server currently open in the client.
        const QString serverId = m.serverId.isEmpty() ? m_store->state().activeServerId : m.serverId;
        m_store->update(joinVoice, m.roomId, serverId);
        toast(m.by + QStringLiteral(": вас переместили в другой голосовой канал"), QStringLiteral("info"));
        return;
    }
    // A disconnect order that arrives when the user is not in voice changes nothing and shows no
    // toast.
    if (!m_store->state().voiceConnection)
        return;
    leaveVoice();
    toast(m.by + QStringLiteral(": вас отключили от голосового канала"), QStringLiteral("info"));
}

// --- One-to-one calls ---

void GatewayDispatch::handle(const IncomingCall& m)
{
    // Without a channel id there is nothing to answer, decline or match in the timeout below.
    if (m.channelId.isEmpty())
        return;
    // With the call button hidden the call is declined at once: no record is stored and no
    // ringtone starts.
    if (!m_store->state().showCallButton) {
        m_store->sendWsMessage(outbound::callDecline(m.channelId));
        return;
    }
    IncomingCallRecord call { m.channelId, { m.callerId, m.callerName, m.callerAvatar, m.callerAvatarFrame } };
    m_store->update(setIncomingCall, std::optional(call));
    run(m_effects.startRingtone);
    const QString room = m.channelId;
    // The timeout in force when the call arrives applies; changing it later does not affect a
    // running timer. Passing `this` as context cancels the callback if the dispatch is destroyed
    // first.
    QTimer::singleShot(m_incomingCallTimeout, this, [this, room] {
        const auto& ringing = m_store->state().incomingCall;
        // The state is read again when the timer fires. If room A's call is gone and room B is
        // ringing by then, A's timer leaves B alone.
        if (!ringing || ringing->channelId != room)
            return;
        // Expiry is local: the record is cleared and the tones stop, but no decline is sent.
        m_store->update(setIncomingCall, std::nullopt);
        run(m_effects.stopCallTones);
    });
}

void GatewayDispatch::handle(const CallRinging& m)
{
    m_store->update(setOutgoingCall, std::optional(OutgoingCallRecord { m.channelId }));
    run(m_effects.startRingback);
}

// Clears the outgoing record, whereas CallStarted clears the incoming one; both then enter the
// call the same way, as a voice connection with an empty server id.
void GatewayDispatch::handle(const CallAccepted& m)
{
    m_store->update(setOutgoingCall, std::nullopt);
    m_store->update(setActiveCallDm, m.channelId);
    m_store->update(joinVoice, m.channelId, QString());
    run(m_effects.stopCallTones);
    run(m_effects.playConnectCue);
}

void GatewayDispatch::handle(const CallStarted& m)
{
    m_store->update(setIncomingCall, std::nullopt);
    m_store->update(setActiveCallDm, m.channelId);
    m_store->update(joinVoice, m.channelId, QString());
    run(m_effects.stopCallTones);
    run(m_effects.playConnectCue);
}

void GatewayDispatch::handle(const CallDeclined&)
{
    m_store->update(setOutgoingCall, std::nullopt);
    toast(QStringLiteral("Звонок отклонён"), QStringLiteral("error"));
    run(m_effects.stopCallTones);
}

void GatewayDispatch::handle(const CallCanceled&)
{
    m_store->update(setIncomingCall, std::nullopt);
    run(m_effects.stopCallTones);
}

// Either side may hold a pending record at this point, so both are cleared without checking which
// one was set.
void GatewayDispatch::handle(const CallEnded&)
{
    // The call is cleared first, so leaving does not send a call end back.
    m_store->update(setIncomingCall, std::nullopt);
    m_store->update(setOutgoingCall, std::nullopt);
    m_store->update(setActiveCallDm, QString());
    leaveVoice();
    run(m_effects.stopCallTones);
}

void GatewayDispatch::handle(const CallBusy& m)
{
    m_store->update(setOutgoingCall, std::nullopt);
    // The service's text takes precedence, and the fixed one fills in when it is empty; CallFailed
    // follows the same rule.
    toast(m.message.isEmpty() ? QStringLiteral("Собеседник занят") : m.message, QStringLiteral("error"));
    run(m_effects.stopCallTones);
}

void GatewayDispatch::handle(const CallFailed& m)
{
    m_store->update(setOutgoingCall, std::nullopt);
    toast(m.message.isEmpty() ? QStringLiteral("Не удалось позвонить") : m.message, QStringLiteral("error"));
    run(m_effects.stopCallTones);
}

// --- Servers, roles, membership, invites ---

void GatewayDispatch::handle(const ServersChanged& m)
{
    // The server list is refreshed in any case, the member list only when the message names a
    // server.
    run(m_effects.refreshServers);
    if (!m.serverId.isEmpty())
        runFor(m_effects.refreshServerMembers, m.serverId);
}

void GatewayDispatch::handle(const ServerBadgeChanged& m)
{
    m_store->update(applyServerBadgeChange, m.serverId, m.badge);
}

void GatewayDispatch::handle(const RolesChanged& m)
{
    // Unlike ServersChanged, a message without a server id is ignored entirely, including the
    // server list refresh.
    if (m.serverId.isEmpty())
        return;
    runFor(m_effects.refreshServerRoles, m.serverId);
    runFor(m_effects.refreshServerMembers, m.serverId);
    run(m_effects.refreshServers);
}

void GatewayDispatch::handle(const MemberAppearanceChanged& m)
{
    m_store->update(applyMemberAppearance, m.serverId, m.userId, m.color, m.nick);
}

// Voice is left only when it is on this very server; a connection to another server or a
// one-to-one call stays up. ServerBanned works the same way.
void GatewayDispatch::handle(const ServerKicked& m)
{
    if (inVoiceOn(m.serverId))
        leaveVoice();
    run(m_effects.refreshServers);
    toast(moderation_text::kicked(m.serverName), QStringLiteral("error"));
}

void GatewayDispatch::handle(const ServerBanned& m)
{
    if (inVoiceOn(m.serverId))
        leaveVoice();
    run(m_effects.refreshServers);
    toast(moderation_text::banned(m.serverName, m.expiresAt), QStringLiteral("error"));
}

void GatewayDispatch::handle(const ServerTimedOut& m)
{
    // A time-out ends voice on that server like a kick does, but requests no server list refresh.
    if (inVoiceOn(m.serverId))
        leaveVoice();
    toast(moderation_text::timedOut(m.serverName, m.until, now()), QStringLiteral("error"));
}

void GatewayDispatch::handle(const ServerInvite& m)
{
    run(m_effects.refreshServerInvites);
    toast(m.fromName + QStringLiteral(" приглашает тебя на сервер «") + m.serverName + QStringLiteral("»"),
        QStringLiteral("info"));
}

void GatewayDispatch::handle(const ServerInviteAccepted& m)
{
    toast(m.toName + QStringLiteral(" принял(а) приглашение на сервер"), QStringLiteral("success"));
}

void GatewayDispatch::handle(const ServerInviteDeclined& m)
{
    toast(m.toName + QStringLiteral(" отклонил(а) приглашение на сервер"), QStringLiteral("info"));
}

// --- Forums ---

void GatewayDispatch::handle(const ForumPostCreated& m)
{
    // The post may be absent from the parsed message, so it is checked before being dereferenced.
    if (m.post)
        m_store->update(applyForumPostCreated, ForumPostRecord::fromWire(*m.post));
}

void GatewayDispatch::handle(const ForumPostUpdated& m)
{
    // Only the patch travels with the id, so an update that names no post has nothing to apply to
    // and is skipped.
    if (!m.postId.isEmpty())
        m_store->update(applyForumPostUpdated, m.postId, m.patch);
}

void GatewayDispatch::handle(const ForumPostDeleted& m)
{
    if (!m.postId.isEmpty())
        m_store->update(applyForumPostDeleted, m.postId);
}

} // namespace vemra::client::net
