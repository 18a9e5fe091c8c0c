#include "frame/boot_flow.h"

#include "account/session.h"
#include "community/activity_probe.h"
#include "community/community_actions.h"
#include "frame/chat_notifications.h"
#include "net/node_list.h"
#include "state/app_store.h"
#include "wire/gateway.h"

#include <QJsonObject>
#include <host_bridge.h>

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
    m_host.stopListening(m_deepLinkListener);
}

void BootFlow::start()
{
    if (m_started)
        return;
    m_started = true;

    // The foreground-game lookup, while someone is signed in inside the host.
    if (m_host.present() && m_parts.community) {
        m_activity = std::make_unique<ActivityProbe>(m_parts.store, m_parts.community, m_host);
        m_activity->setInterval(m_timing.activityInterval);
        m_activity->start();
    }
    // The update checks join here when they exist.
    if (m_parts.gateway)
        m_parts.gateway->run();
    if (m_parts.notifications)
        m_parts.notifications->start();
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
    if (m_host.present()) {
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

    // A server that opens needs its members and roles in every layout (names, colours, rights);
    // the member list keeps the members fresh while it shows.
    if (old.activeServerId != now.activeServerId && !now.activeServerId.isEmpty() && m_parts.community) {
        m_parts.community->refreshServerMembers(now.activeServerId);
        m_parts.community->refreshServerRoles(now.activeServerId);
    }
}

void BootFlow::setCloseBehaviorInHost()
{
    m_host.setCloseBehavior(m_parts.store->state().closeBehavior);
}

void BootFlow::takeStartupInvite()
{
    const QString code = m_host.takeStartupInvite().value_or(QString());
    if (!code.isEmpty())
        setInviteCode(code);
}

void BootFlow::readAutostart()
{
    const std::optional<bool> enabled = m_host.autostart();
    if (!enabled)
        return;
    // The host's answer wins over the stored switch: it may have been changed outside the client.
    AppState next = m_parts.store->state();
    next.autostart = *enabled;
    m_parts.store->apply(std::move(next));
}

void BootFlow::listenForDeepLinks()
{
    QPointer<BootFlow> self(this);
    m_deepLinkListener = m_host.onDeepLink([self](const QString& code) {
        if (self)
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
    m_host.repairDesktopShortcut();
}

} // namespace vemra::client
