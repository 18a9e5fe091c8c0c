#include "community/friends_model.h"

#include "community/community_actions.h"
#include "state/app_store.h"
#include "state/detach.h"

#include <QDateTime>

namespace vemra::client {

namespace {

constexpr int kRefreshIntervalMs = 30000;
constexpr int kOutcomeShownMs = 4000;

// Fire-and-forget: the task runs on and the model does not wait for it.

} // namespace

int FriendRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant FriendRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(m_rows.size()))
        return {};
    return roleData(m_rows[index.row()], role);
}

QHash<int, QByteArray> FriendRowsModel::roleNames() const
{
    return { { IdRole, "userId" }, { NameRole, "name" }, { AvatarRole, "avatar" }, { AvatarFrameRole, "avatarFrame" },
        { BadgeRole, "badge" }, { PresenceRole, "presence" }, { StatusLineRole, "statusLine" } };
}

QVariant FriendRowsModel::roleData(const Row& row, int role)
{
    switch (role) {
    case IdRole:
        return row.id;
    case NameRole:
        return row.name;
    case AvatarRole:
        return row.avatar;
    case AvatarFrameRole:
        return row.avatarFrame;
    case BadgeRole:
        return row.badge;
    case PresenceRole:
        return row.presence;
    case StatusLineRole:
        return row.statusLine;
    default:
        return {};
    }
}

void FriendRowsModel::setRows(std::vector<Row> rows)
{
    syncRows(m_rows, std::move(rows), &FriendRowsModel::roleData);
}

FriendsModel::FriendsModel(QObject* parent)
    : QObject(parent)
{
    m_refreshTimer.setInterval(kRefreshIntervalMs);
    // Each tick also re-reads the rows, so "last seen" times move on.
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] {
        refresh();
        rebuild();
    });
    m_outcomeTimer.setSingleShot(true);
    m_outcomeTimer.setInterval(kOutcomeShownMs);
    connect(&m_outcomeTimer, &QTimer::timeout, this, [this] {
        m_outcome.reset();
        Q_EMIT addChanged();
    });
}

void FriendsModel::setClient(ClientRoot* client)
{
    if (m_client == client)
        return;
    QObject::disconnect(m_storeConnection);
    QObject::disconnect(m_languageConnection);
    m_client = client;
    if (client) {
        m_storeConnection
            = connect(client->store(), &AppStore::changed, this, [this](const AppState& old, const AppState& now) {
                  if (old.friendProfiles != now.friendProfiles || old.friendRequests != now.friendRequests
                      || old.userStatuses != now.userStatuses || old.currentUser != now.currentUser)
                      rebuild();
                  if (old.currentUser != now.currentUser)
                      updateRefreshing();
              });
        m_languageConnection = connect(client->translator(), &i18n::Translator::languageChanged, this, [this] {
            rebuild();
            Q_EMIT addChanged();
        });
    }
    updateRefreshing();
    rebuild();
    Q_EMIT clientChanged();
}

void FriendsModel::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    updateRefreshing();
    Q_EMIT activeChanged();
}

void FriendsModel::updateRefreshing()
{
    const bool wanted = m_client && m_active && m_client->store()->state().currentUser;
    if (wanted == m_refreshTimer.isActive())
        return;
    if (wanted) {
        m_refreshTimer.start();
        refresh();
    } else {
        m_refreshTimer.stop();
    }
    Q_EMIT activeChanged();
}

void FriendsModel::setFilter(const QString& filter)
{
    if (m_filter == filter)
        return;
    m_filter = filter;
    rebuild();
    Q_EMIT filterChanged();
}

QString FriendsModel::language() const
{
    return m_client ? m_client->translator()->language() : QStringLiteral("ru");
}

QString FriendsModel::addText() const
{
    return m_outcome ? addFriendText(language(), *m_outcome) : QString();
}

void FriendsModel::rebuild()
{
    const AppState state = m_client ? m_client->store()->state() : AppState {};
    const QString lang = language();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();

    std::vector<FriendRowsModel::Row> friendRows;
    for (const FriendProfile& f : friendPageOrder(state.friendProfiles, m_filter, lang)) {
        const StatusLineInput input = friendStatusInput(state, f);
        friendRows.push_back(
            { f.id, f.name, f.avatar, f.avatarFrame, f.badge, input.presence, statusLine(lang, input, now) });
    }
    m_friends.setRows(std::move(friendRows));

    std::vector<FriendRowsModel::Row> requestRows;
    for (const FriendRequestEntry& r : *state.friendRequests)
        requestRows.push_back({ r.id, r.name, r.avatar, r.avatarFrame, r.badge, {}, {} });
    m_requests.setRows(std::move(requestRows));

    const int friendCount = static_cast<int>(state.friendProfiles->size());
    const int requestCount = static_cast<int>(state.friendRequests->size());
    if (friendCount != m_friendCount || requestCount != m_requestCount) {
        m_friendCount = friendCount;
        m_requestCount = requestCount;
        Q_EMIT countsChanged();
    }
}

void FriendsModel::refresh()
{
    if (m_client)
        detach(m_client->community()->refreshFriends());
}

void FriendsModel::addFriend(const QString& nickname)
{
    if (!m_client || m_addBusy || nickname.trimmed().isEmpty())
        return;
    detach(runAdd(nickname));
}

QCoro::Task<void> FriendsModel::runAdd(QString nickname)
{
    QPointer<FriendsModel> self(this);
    m_addBusy = true;
    m_outcomeTimer.stop();
    m_outcome.reset();
    Q_EMIT addChanged();
    QPointer<ClientRoot> client = m_client;
    const std::optional<AddFriendOutcome> outcome = co_await client->community()->addFriendByNickname(nickname);
    if (!self)
        co_return;
    m_addBusy = false;
    m_outcome = outcome;
    if (outcome)
        m_outcomeTimer.start();
    Q_EMIT addChanged();
    if (outcome && isAddFriendSuccess(outcome->result))
        Q_EMIT addSucceeded();
}

void FriendsModel::accept(const QString& userId)
{
    if (m_client)
        detach(m_client->community()->answerFriendRequest(userId, true));
}

void FriendsModel::decline(const QString& userId)
{
    if (m_client)
        detach(m_client->community()->answerFriendRequest(userId, false));
}

void FriendsModel::removeFriend(const QString& userId)
{
    if (m_client)
        detach(m_client->community()->removeFriend(userId));
}

void FriendsModel::openConversation(const QString& userId)
{
    if (!m_client)
        return;
    const auto& me = m_client->store()->state().currentUser;
    if (me)
        m_client->store()->openDM(dmRoomId(me->id, userId));
}

void FriendsModel::openProfile(const QString& userId)
{
    if (m_client)
        m_client->store()->setViewProfileId(userId);
}

} // namespace vemra::client
