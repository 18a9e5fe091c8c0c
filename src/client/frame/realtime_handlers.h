#pragma once

#include "calls/call_handlers.h"
#include "community/community_handlers.h"
#include "wire/gateway_dispatch.h"

#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>

namespace vemra::client {

class AppStore;
class MessageActions;
namespace wire {
class Gateway;
}

// What realtime messages may set off outside the store: REST refreshes, call tones and cues, the
// stored token. An effect left empty is skipped.
struct RealtimeEffects {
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

// The client's whole table of realtime messages: every feature's handlers registered into one
// dispatch, which the gateway (when given) feeds. The chat messages reach the message actions once
// they are set; until then they are taken and dropped.
class RealtimeHandlers : public QObject {
    Q_OBJECT
public:
    // `store` must outlive the handlers; `gateway` may be null.
    RealtimeHandlers(AppStore* store, wire::Gateway* gateway, QObject* parent = nullptr);

    void setEffects(const RealtimeEffects& effects);
    void setMessageActions(MessageActions* messages);
    void setClock(std::function<qint64()> clock) { m_dispatch.setClock(std::move(clock)); }
    // How long an unanswered incoming call rings before it is dropped.
    void setIncomingCallTimeout(std::chrono::milliseconds timeout) { m_calls.incomingCallTimeout = timeout; }

    // True when the message's type has a handler (which then ran).
    bool dispatch(const QJsonObject& message) { return m_dispatch.dispatch(message); }
    QStringList handledTypes() const { return m_dispatch.handledTypes(); }

private:
    AppStore* m_store;
    wire::GatewayDispatch m_dispatch;
    QPointer<MessageActions> m_messages;
    CommunityRefreshes m_community;
    CallCues m_calls;
    std::function<void()> m_deleteStoredToken;
};

} // namespace vemra::client
