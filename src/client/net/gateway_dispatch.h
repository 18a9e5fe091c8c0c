#pragma once

#include "net/gateway_inbound.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <chrono>
#include <functional>

namespace vemra::client {
class AppStore;
class MessageActions;
} // namespace vemra::client

namespace vemra::client::net {

class Gateway;

// What a gateway message may set off outside the store: REST refreshes, call tones and cues,
// the stored token. The issues that own them plug them in; an effect left empty is skipped.
struct GatewayEffects {
    std::function<void()> refreshServers;
    std::function<void(const QString& serverId)> refreshServerMembers;
    std::function<void(const QString& serverId)> refreshServerRoles;
    std::function<void()> refreshServerInvites;
    std::function<void()> refreshFriends;
    // The account is gone: forget the stored session token (the user is signed out here).
    std::function<void()> deleteStoredToken;
    std::function<void()> startRingtone;
    std::function<void()> startRingback;
    std::function<void()> stopCallTones;
    std::function<void()> playConnectCue;
    std::function<void()> playLeaveCue;
};

// The table from a main-connection message `type` to its handler. Each handler parses its
// message into the typed form (with the fallbacks) and applies it as store actions and effects.
// A message without a text `type`, or with a type not in the table, is dropped.
//
// With a gateway given, the dispatch installs itself as the gateway's frame handler and answers
// the connection-level messages ("Identified", "Pong", "ResyncTooOld") through it.
class GatewayDispatch : public QObject {
    Q_OBJECT
public:
    // `store` must outlive the dispatch; `gateway` may be null.
    GatewayDispatch(AppStore* store, Gateway* gateway, QObject* parent = nullptr);

    void setEffects(GatewayEffects effects) { m_effects = std::move(effects); }
    // The message and read-state actions the chat messages go to; without them those messages
    // are parsed and dropped. Arrivals also bump the forum post they belong to.
    void setMessageActions(MessageActions* messages);
    // Wall-clock time in ms since the epoch, replaceable for tests.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }
    // How long an unanswered incoming call rings before it is dropped.
    void setIncomingCallTimeout(std::chrono::milliseconds timeout) { m_incomingCallTimeout = timeout; }

    // True when the message's type has a handler (which then ran).
    bool dispatch(const QJsonObject& message);
    QStringList handledTypes() const { return m_table.keys(); }

    // The two voice-leaving roads share this: the state change, the call end sent back, the
    // ring loops stopped and the leave cue.
    void leaveVoice();

private:
    using Handler = std::function<void(const QJsonObject&)>;
    template <class Message> void on();
    void toast(const QString& text, const QString& type);
    void run(const std::function<void()>& effect);
    void runFor(const std::function<void(const QString&)>& effect, const QString& id);
    bool inVoiceOn(const QString& serverId) const;
    QString myId() const;
    qint64 now() const { return m_clock(); }

    void handle(const inbound::Identified&);
    void handle(const inbound::ResyncDone&);
    void handle(const inbound::ResyncTooOld&);
    void handle(const inbound::Pong&);
    void handle(const inbound::AccountDeleted&);

    void handle(const inbound::ChatMessage&);
    void handle(const inbound::MessageEdited&);
    void handle(const inbound::MessageDeleted&);
    void handle(const inbound::ReactionAdded&);
    void handle(const inbound::ReactionRemoved&);
    void handle(const inbound::MessagePinned&);
    void handle(const inbound::MessageUnpinned&);
    void handle(const inbound::ChatDenied&);
    void handle(const inbound::Typing&);
    void handle(const inbound::MessageRead&);

    void handle(const inbound::PresenceSnapshot&);
    void handle(const inbound::UserStatusChanged&);
    void handle(const inbound::UserProfileChanged&);
    void handle(const inbound::UserBadgeChanged&);
    void handle(const inbound::UserDeleted&);
    void handle(const inbound::FriendsChanged&);

    void handle(const inbound::GlobalVoiceState&);
    void handle(const inbound::VoiceStateUpdate&);
    void handle(const inbound::VoiceMove&);

    void handle(const inbound::IncomingCall&);
    void handle(const inbound::CallRinging&);
    void handle(const inbound::CallAccepted&);
    void handle(const inbound::CallStarted&);
    void handle(const inbound::CallDeclined&);
    void handle(const inbound::CallCanceled&);
    void handle(const inbound::CallEnded&);
    void handle(const inbound::CallBusy&);
    void handle(const inbound::CallFailed&);

    void handle(const inbound::ServersChanged&);
    void handle(const inbound::ServerBadgeChanged&);
    void handle(const inbound::RolesChanged&);
    void handle(const inbound::MemberAppearanceChanged&);
    void handle(const inbound::ServerKicked&);
    void handle(const inbound::ServerBanned&);
    void handle(const inbound::ServerTimedOut&);
    void handle(const inbound::ServerInvite&);
    void handle(const inbound::ServerInviteAccepted&);
    void handle(const inbound::ServerInviteDeclined&);

    void handle(const inbound::ForumPostCreated&);
    void handle(const inbound::ForumPostUpdated&);
    void handle(const inbound::ForumPostDeleted&);

    AppStore* m_store;
    QPointer<Gateway> m_gateway;
    QPointer<MessageActions> m_messages;
    GatewayEffects m_effects;
    std::function<qint64()> m_clock;
    std::chrono::milliseconds m_incomingCallTimeout { 60000 };
    QHash<QString, Handler> m_table;
};

// The toast texts of the moderation messages, built from their parts.
namespace moderation_text {
QString kicked(const QString& serverName);
// `expiresAt` 0: permanent; otherwise the local date and time it ends.
QString banned(const QString& serverName, qint64 expiresAt);
QString timedOut(const QString& serverName, qint64 until, qint64 now);
} // namespace moderation_text

} // namespace vemra::client::net
