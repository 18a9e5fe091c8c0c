#include "frame/boot_flow.h"

#include "account/session.h"
#include "community/activity_probe.h"
#include "community/community_actions.h"
#include "net/node_list.h"
#include "state/app_store.h"
#include "wire/gateway.h"

#include <QJsonObject>
#include <QLoggingCategory>
#include <host_bridge.h>

Q_LOGGING_CATEGORY(lcBoot, "vemra.client.boot", QtInfoMsg)

namespace vemra::client {

BootFlow::BootFlow(Parts parts, QObject* parent)
    : QObject(parent)
    , m_parts(parts)
    , m_host(parts.host)
{
    m_failoverTimer.setSingleShot(false);
    m_shortcutTimer.setSingleShot(true);
    connect(&m_failoverTimer, &QTimer::timeout, this, [this] { checkFailover(); });
    connect(&m_shortcutTimer, &QTimer::timeout, this, &BootFlow::repairShortcut);
}

BootFlow::~BootFlow()
{
    if (m_unsubscribeNodes)
        m_unsubscribeNodes();
    if (m_host && m_deepLinkListener)
        m_host->unlisten(m_deepLinkListener);
}

void BootFlow::start()
{
    if (m_started)
        return;
    m_started = true;

    // The foreground-game lookup, while someone is signed in inside the host.
    if (m_host && m_parts.community) {
        m_activity = std::make_unique<ActivityProbe>(m_parts.store, m_parts.community, m_host);
        m_activity->setInterval(m_timing.activityInterval);
        m_activity->start();
    }
    // The update checks and notification init join here, in this order, when they exist.
    if (m_parts.gateway)
        m_parts.gateway->run();
    // Until this answers, the host keeps its own default ("tray"): a close in the first moments
    // hides the window even with "exit" stored.
    setCloseBehaviorInHost();
    // Releasing the shared microphone while nobody is signed in belongs here with voice capture.

    startNodeWatch();
    connect(m_parts.store, &AppStore::changed, this, &BootFlow::onStoreChanged);
    takeStartupInvite();
    readAutostart();
    listenForDeepLinks();
    restoreSession();
    if (m_host) {
        m_shortcutTimer.setInterval(m_timing.shortcutRepairDelay);
        m_shortcutTimer.start();
    }
}

void BootFlow::setInviteCode(const QString& code)
{
    if (code == m_inviteCode)
        return;
    m_inviteCode = code;
    Q_EMIT inviteCodeChanged();
}

void BootFlow::onStoreChanged(const AppState& old, const AppState& now)
{
    const bool signedInNow = now.currentUser && (!old.currentUser || old.currentUser->id != now.currentUser->id);
    if (signedInNow)
        refreshForSignedInUser();

    const bool navigated = old.activeServerId != now.activeServerId || old.activeRoom != now.activeRoom;
    if (navigated && !now.viewProfileId.isEmpty())
        m_parts.store->setViewProfileId(QString());

    // Stands in for the member list panel, which asks for its server's members when shown.
    if (old.activeServerId != now.activeServerId && !now.activeServerId.isEmpty() && m_parts.community)
        m_parts.community->refreshServerMembers(now.activeServerId);
}

void BootFlow::setCloseBehaviorInHost()
{
    if (!m_host)
        return;
    const host::HostReply reply = m_host->invoke(QStringLiteral("set_close_behavior"),
        QJsonObject { { QStringLiteral("behavior"), m_parts.store->state().closeBehavior } });
    if (!reply.ok())
        qCDebug(lcBoot) << "set_close_behavior refused:" << reply.error;
}

void BootFlow::takeStartupInvite()
{
    if (!m_host)
        return;
    const host::HostReply reply = m_host->invoke(QStringLiteral("get_startup_invite"), {});
    if (!reply.ok()) {
        qCDebug(lcBoot) << "get_startup_invite refused:" << reply.error;
        return;
    }
    const QString code = reply.value.toString();
    if (!code.isEmpty())
        setInviteCode(code);
}

void BootFlow::readAutostart()
{
    if (!m_host)
        return;
    const host::HostReply reply = m_host->invoke(QStringLiteral("get_autostart"), {});
    if (!reply.ok()) {
        qCDebug(lcBoot) << "get_autostart refused:" << reply.error;
        return;
    }
    // The host's answer wins over the stored switch: it may have been changed outside the client.
    AppState next = m_parts.store->state();
    next.autostart = reply.value.toBool();
    m_parts.store->apply(std::move(next));
}

void BootFlow::listenForDeepLinks()
{
    if (!m_host)
        return;
    QPointer<BootFlow> self(this);
    m_deepLinkListener = m_host->listen(QStringLiteral("vemra-deep-link"), [self](const QJsonValue& payload) {
        const QString code = payload.toString();
        if (self && !code.isEmpty())
            self->setInviteCode(code);
    });
}

void BootFlow::startNodeWatch()
{
    m_parts.nodes->refreshNodes();
    m_failoverTimer.setInterval(m_timing.failoverInterval);
    m_failoverTimer.start();
    m_unsubscribeNodes = m_parts.nodes->onNodesChanged([this] { refreshFriendsAndServers(); });
}

void BootFlow::refreshFriendsAndServers()
{
    if (!m_parts.community)
        return;
    m_parts.community->refreshFriends();
    m_parts.community->refreshServers();
}

QCoro::Task<void> BootFlow::checkFailover()
{
    QPointer<BootFlow> self(this);
    const bool switched = co_await m_parts.nodes->failoverIfDown();
    if (!self || !switched)
        co_return;
    m_parts.store->pushToast(QStringLiteral("Нода недоступна — переключились на резервную"), QStringLiteral("info"));
    refreshFriendsAndServers();
    Q_EMIT failedOver();
}

QCoro::Task<void> BootFlow::restoreSession()
{
    co_await m_parts.session->restoreSession();
}

QCoro::Task<void> BootFlow::restart()
{
    QPointer<BootFlow> self(this);
    co_await m_parts.session->restoreSession();
    if (!self || !m_parts.store->state().currentUser)
        co_return;
    // The same user as before: the store saw no sign-in (an equal record is no change), so the
    // realtime connection and the refreshes are started here.
    if (m_parts.gateway)
        m_parts.gateway->start();
    refreshForSignedInUser();
}

void BootFlow::refreshForSignedInUser()
{
    // Whichever way the user came in (a restored session, the sign-in form, a registration), the
    // servers, the friend lists and the invitation inbox are fetched.
    if (!m_parts.community)
        return;
    m_parts.community->refreshServers();
    m_parts.community->refreshFriends();
    m_parts.community->refreshServerInvites();
}

void BootFlow::repairShortcut()
{
    if (!m_host)
        return;
    const host::HostReply reply = m_host->invoke(QStringLiteral("fix_desktop_shortcut_icon"), {});
    if (!reply.ok())
        qCDebug(lcBoot) << "fix_desktop_shortcut_icon refused:" << reply.error;
}

} // namespace vemra::client
