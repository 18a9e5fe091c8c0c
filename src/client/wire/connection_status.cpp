/*
 * Turns the gateway's started, opened, closed and stopped signals into one status string. Two
 * single-shot timers shape it: m_grace holds back the notice of a slow opening, and m_back ends
 * the notice of a regained connection. The handlers for closing and stopping halt both timers
 * before they set the state, so a late timeout cannot overwrite it.
 */
#include "wire/connection_status.h"

#include "wire/gateway.h"

namespace vemra::client::wire {

namespace {
const QString kConnecting = QStringLiteral("connecting");
const QString kOffline = QStringLiteral("offline");
const QString kBack = QStringLiteral("back");
} // namespace

ConnectionStatus::ConnectionStatus(Gateway* gateway, QObject* parent)
    : QObject(parent)
{
    m_grace.setSingleShot(true);
    m_back.setSingleShot(true);
    setTiming({});
    connect(&m_grace, &QTimer::timeout, this, [this] {
        // Only an empty state gives way; a notice already showing stays.
        if (m_state.isEmpty())
            setState(kConnecting);
    });
    connect(&m_back, &QTimer::timeout, this, [this] {
        if (m_state == kBack)
            setState(QString());
    });
    connect(gateway, &Gateway::started, this, &ConnectionStatus::onStarted);
    connect(gateway, &Gateway::opened, this, &ConnectionStatus::onOpened);
    connect(gateway, &Gateway::closed, this, &ConnectionStatus::onClosed);
    connect(gateway, &Gateway::stopped, this, &ConnectionStatus::onStopped);
    // The started signal may have been emitted before this object existed.
    if (gateway->isStarted() && !gateway->isOpen())
        onStarted();
}

void ConnectionStatus::setTiming(Timing timing)
{
    m_grace.setInterval(timing.connectingGrace);
    m_back.setInterval(timing.backShown);
}

void ConnectionStatus::setState(const QString& state)
{
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}

void ConnectionStatus::onStarted()
{
    m_grace.start();
}

void ConnectionStatus::onOpened()
{
    m_grace.stop();
    // With the default timing, an opening after 1000 ms finds the state empty and stays silent,
    // while one after 2000 ms finds "connecting" and shows "back".
    if (m_state == kConnecting || m_state == kOffline) {
        setState(kBack);
        m_back.start();
    }
}

void ConnectionStatus::onClosed()
{
    m_grace.stop();
    m_back.stop();
    setState(kOffline);
}

// A gateway restart passes through here before onStarted(), so it clears the notice and begins a
// new grace time.
void ConnectionStatus::onStopped()
{
    m_grace.stop();
    m_back.stop();
    setState(QString());
}

} // namespace vemra::client::wire
