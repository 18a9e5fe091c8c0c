#include "frame/layout/compact_screen_model.h"

#include "community/community_actions.h"
#include "state/app_store.h"

namespace vemra::client::layout {

namespace {

// What the badges and the overlay read; anything else changing leaves them be.
bool inputsDiffer(const AppState& a, const AppState& b)
{
    return a.servers != b.servers || a.activeServerId != b.activeServerId || a.activeRoom != b.activeRoom
        || a.voiceConnection != b.voiceConnection || a.friendRequests != b.friendRequests
        || a.serverInvites != b.serverInvites || a.messages != b.messages || a.lastRead != b.lastRead
        || a.unreadCounts != b.unreadCounts || a.recentDms != b.recentDms || a.currentUser != b.currentUser;
}

} // namespace

CompactScreenModel::CompactScreenModel(QObject* parent)
    : QObject(parent)
{ }

CompactScreenModel::~CompactScreenModel()
{
    if (m_started && m_client)
        m_client->store()->setCompactLayout(false);
}

void CompactScreenModel::setClient(ClientRoot* client)
{
    if (m_client == client)
        return;
    QObject::disconnect(m_connection);
    m_client = client;
    if (client) {
        m_connection
            = connect(client->store(), &AppStore::changed, this, [this](const AppState& old, const AppState& now) {
                  if (inputsDiffer(old, now))
                      refresh(now);
              });
    }
    refresh(client ? client->store()->state() : AppState {});
    Q_EMIT clientChanged();
}

void CompactScreenModel::start()
{
    if (!m_client)
        return;
    m_started = true;
    m_client->store()->setCompactLayout(true);
    m_client->store()->update(compactStart);
}

void CompactScreenModel::closeRoom()
{
    if (m_client)
        m_client->store()->setActiveRoom(QString());
}

void CompactScreenModel::refreshServers()
{
    if (m_client && m_client->store()->state().currentUser)
        m_client->community()->refreshServers();
}

void CompactScreenModel::refreshServerMembers(const QString& serverId)
{
    if (m_client && !serverId.isEmpty())
        m_client->community()->refreshServerMembers(serverId);
}

void CompactScreenModel::refreshFriends()
{
    if (m_client && m_client->store()->state().currentUser)
        m_client->community()->refreshFriends();
}

void CompactScreenModel::refreshServerInvites()
{
    if (m_client && m_client->store()->state().currentUser)
        m_client->community()->refreshServerInvites();
}

QString CompactScreenModel::serverPageSubtitle(const QString& serverId) const
{
    if (!m_client)
        return {};
    const AppState& state = m_client->store()->state();
    const ServerPtr server = findServer(state, serverId);
    return server ? serverPageCounts(state.language, *server) : QString();
}

void CompactScreenModel::refresh(const AppState& state)
{
    const CompactBadges badges = compactBadges(state);
    if (!(badges == m_badges)) {
        m_badges = badges;
        Q_EMIT badgesChanged();
    }
    const ContentRoute overlay = compactRoomOverlay(state);
    if (!(overlay == m_overlay)) {
        m_overlay = overlay;
        Q_EMIT overlayChanged();
    }
    const bool joined = state.voiceConnection != nullptr;
    if (joined != m_voiceJoined) {
        m_voiceJoined = joined;
        Q_EMIT voiceJoinedChanged();
    }
}

} // namespace vemra::client::layout
