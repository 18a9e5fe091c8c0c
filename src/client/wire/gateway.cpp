/*
 * Keeps one realtime socket in step with the signed-in user and the current node. After run(), a
 * change of either goes through stop() and start(), and the socket's signals install or remove the
 * function through which the store sends. Incoming messages pass through onMessage() to the frame
 * handler; the handlers registered by handleConnectionMessages() lead back into the gateway, where
 * onIdentified() starts the exchange of presence, read marks and missed events.
 */
#include "wire/gateway.h"

#include "net/node_list.h"
#include "state/app_store.h"
#include "wire/gateway_dispatch.h"
#include "wire/gateway_inbound.h"
#include "wire/gateway_outbound.h"

namespace vemra::client::wire {

std::optional<qint64> eventCursorOf(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // A double at or above 2^63 (or a NaN) has no qint64 value: converting it would be undefined.
    constexpr double limit = 9223372036854775808.0;
    // Written as a negated range so that a NaN, which fails both comparisons, is refused too.
    if (!(number > 0 && number < limit))
        return std::nullopt;
    // A fraction is cut off: 41.9 gives 41.
    return static_cast<qint64>(number);
}

Gateway::Gateway(AppStore* store, net::NodeList* nodes, TokenSource tokenSource, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_nodes(nodes)
    , m_tokenSource(std::move(tokenSource))
    , m_socket([this] { return m_nodes ? QUrl(m_nodes->gatewayUrl()) : QUrl(); })
{
    m_socket.setPing(outbound::ping());
    // The token is asked for each time a greeting is built, so a reopened socket does not identify
    // with an old copy.
    m_socket.setGreeting([this] {
        const QString token = m_tokenSource ? m_tokenSource() : QString();
        return outbound::identify(token.isEmpty() ? std::nullopt : std::optional<QString>(token));
    });
    setTiming(m_timing);
    connect(&m_socket, &net::RealtimeSocket::opened, this, &Gateway::onOpened);
    connect(&m_socket, &net::RealtimeSocket::closed, this, &Gateway::onClosed);
    connect(&m_socket, &net::RealtimeSocket::messageReceived, this, &Gateway::onMessage);
    connect(&m_socket, &net::RealtimeSocket::keptAlive, this, &Gateway::onKeptAlive);
}

Gateway::~Gateway()
{
    // The node callback holds a bare pointer to this object, so it must be withdrawn before the
    // object goes.
    if (m_unsubscribeNodes)
        m_unsubscribeNodes();
    // The store outlives the gateway: take the send function out before it would dangle.
    if (m_socket.isRunning()) {
        m_socket.stop();
        m_store->setSendWsMessage(nullptr);
        Q_EMIT stopped();
    }
}

void Gateway::setTiming(Timing timing)
{
    m_timing = timing;
    m_socket.setTiming({ timing.keepalive, timing.silenceLimit, timing.reconnectDelay });
}

void Gateway::setReadSync(Action syncReadsFromServer, Action syncUnreadFromServer)
{
    m_syncReadsFromServer = std::move(syncReadsFromServer);
    m_syncUnreadFromServer = std::move(syncUnreadFromServer);
}

void handleConnectionMessages(GatewayDispatch& dispatch, Gateway* gateway)
{
    // The table may outlive the gateway; the guarded pointer then turns null and the handlers do
    // nothing.
    QPointer<Gateway> self(gateway);
    dispatch.on<inbound::Identified>([self](const inbound::Identified&) {
        if (self)
            self->onIdentified();
    });
    dispatch.on<inbound::Pong>([self](const inbound::Pong&) {
        if (self)
            self->onPong();
    });
    dispatch.on<inbound::ResyncTooOld>([self](const inbound::ResyncTooOld&) {
        if (self)
            self->onResyncTooOld();
    });
    dispatch.on<inbound::ResyncDone>([](const inbound::ResyncDone&) {});
}

void Gateway::run()
{
    // A second pass would connect the store and the node list again, and one change would restart
    // the connection twice.
    if (m_running)
        return;
    m_running = true;
    connect(m_store, &AppStore::changed, this, &Gateway::onStoreChanged);
    if (m_nodes) {
        m_unsubscribeNodes = m_nodes->onNodesChanged([this] {
            stop();
            start();
        });
    }
    start();
}

void Gateway::onStoreChanged(const AppState& old, const AppState& now)
{
    // Identity, not value: every replacement of the record restarts the connection.
    if (old.currentUser == now.currentUser)
        return;
    // On sign-out only the stop takes effect, because start() returns at once without a user.
    stop();
    start();
}

void Gateway::start()
{
    if (!m_store->state().currentUser || !m_nodes)
        return;
    // Read before the socket starts, so that started() is emitted only when it was not running
    // already.
    const bool wasStarted = m_socket.isRunning();
    m_socket.start();
    if (!wasStarted)
        Q_EMIT started();
}

void Gateway::stop()
{
    if (m_socket.isRunning()) {
        m_socket.stop();
        m_store->setSendWsMessage(nullptr);
        Q_EMIT stopped();
    }
    // Kept outside the check above so that a sign-out resets the cursor even if the socket was
    // already stopped. A node change keeps the cursor, and the next identification resumes from
    // it.
    if (!m_store->state().currentUser)
        m_resyncCursor = 0;
}

void Gateway::onOpened()
{
    // The store holds this function and may call it later, so it guards against a gateway that is
    // gone and answers false.
    QPointer<Gateway> self(this);
    m_store->setSendWsMessage([self](const QJsonObject& message) { return self && self->sendDirect(message); });
    Q_EMIT opened();
}

void Gateway::onClosed()
{
    m_store->setSendWsMessage(nullptr);
    Q_EMIT closed();
}

void Gateway::onMessage(const QJsonObject& message)
{
    // Only a larger id counts, so a repeated or late message cannot move the cursor back: at 120,
    // an id of 118 changes nothing and 125 raises it.
    if (const auto cursor = eventCursorOf(message.value(QLatin1String("ev_id"))); cursor && *cursor > m_resyncCursor)
        m_resyncCursor = *cursor;
    if (m_frameHandler)
        m_frameHandler(message);
}

// With `direct` the messages go straight to the socket; otherwise they take the store's send path,
// which ends in sendDirect() while the socket is open.
void Gateway::announcePresence(bool direct)
{
    const AppState& state = m_store->state();
    const QJsonObject messages[] = {
        outbound::setStatus(state.myStatus, !state.showCallButton),
        outbound::setActivity(state.myActivity),
        outbound::setCustomStatus(state.myCustomStatus),
    };
    for (const QJsonObject& message : messages) {
        if (direct)
            sendDirect(message);
        else
            m_store->sendWsMessage(message);
    }
}

void Gateway::onIdentified()
{
    // The socket may have closed by the time the answer is handled, and nothing below could then
    // be sent.
    if (!isOpen())
        return;
    announcePresence(false);
    if (m_syncReadsFromServer)
        m_syncReadsFromServer();

    std::vector<outbound::ReadMark> marks;
    // Read after the sync action above, so marks it has already raised in the store are included.
    const auto& lastRead = *m_store->state().lastRead;
    for (auto it = lastRead.begin(); it != lastRead.end(); ++it) {
        if (it.value() > 0)
            marks.push_back({ it.key(), it.value() });
    }
    // Without marks nothing is sent, and a failed write counts as not sent; either way the unread
    // counts are asked for without the pause.
    const bool sentMarks = !marks.empty() && sendDirect(outbound::syncReads(marks));

    // The service counts unread messages against the marks it was just sent, so it is asked
    // only after it has had a moment to store them.
    const auto syncUnread = [this] {
        // Checked when it runs, since the user may sign out during the pause.
        if (m_store->state().currentUser && m_syncUnreadFromServer)
            m_syncUnreadFromServer();
    };
    if (sentMarks)
        QTimer::singleShot(m_timing.readSyncPause, this, syncUnread);
    else
        syncUnread();

    // At 0 there is no known event to replay from.
    if (m_resyncCursor > 0)
        sendDirect(outbound::resync(m_resyncCursor));
}

void Gateway::onKeptAlive()
{
    // The first keepalive announces at once and starts the clock, which has no meaningful reading
    // before that. If keepalives then come every 25 s with the default interval of 120 s, those at
    // 25 to 100 s are skipped and the one at 125 s announces again.
    if (m_announcedByKeepalive && m_presenceClock.elapsed() <= m_timing.presenceInterval.count())
        return;
    m_announcedByKeepalive = true;
    m_presenceClock.start();
    announcePresence(true);
}

} // namespace vemra::client::wire
