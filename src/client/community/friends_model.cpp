/*
 * Feeds the friend page's two row lists and its add-friend line from the application store. Store
 * changes, the filter and each refresh tick lead to rebuild(), which works out both lists anew
 * from one copy of the state. User actions go out as detached tasks whose results are not read
 * here. The add-friend attempt is the exception: runAdd() waits for its answer and keeps the
 * outcome in the model until m_outcomeTimer clears it.
 */
#include "community/friends_model.h"

#include "community/community_actions.h"
#include "community/person_row.h"
#include "i18n/translate.h"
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
    // The list is flat: a valid parent is a row, and a row has no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant FriendRowsModel::data(const QModelIndex& index, int role) const
{
    // A valid index has no negative row, so only the upper bound needs a check.
    if (!index.isValid() || index.row() >= static_cast<int>(m_rows.size()))
        return {};
    return roleData(m_rows[index.row()], role);
}

QHash<int, QByteArray> FriendRowsModel::roleNames() const
{
    // These names are what QML delegates bind to, so renaming one breaks the views that use it.
    return { { IdRole, "userId" }, { NameRole, "name" }, { AvatarRole, "avatar" }, { AvatarFrameRole, "avatarFrame" },
        { BadgeRole, "badge" }, { PresenceRole, "presence" }, { StatusLineRole, "statusLine" } };
}

// Static, working from the row alone, so that data() and syncRows() can share it as a plain
// function.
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
    // Only the interval is set here; updateRefreshing() decides when the timer runs.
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

void FriendsModel::setActions(CommunityActions* actions)
{
    if (m_actions == actions)
        return;
    // Without this the former store would go on triggering rebuilds after the switch. On the first
    // call the connection is still empty and the disconnect does nothing.
    QObject::disconnect(m_storeConnection);
    m_actions = actions;
    if (actions) {
        m_storeConnection
            = connect(actions->store(), &AppStore::changed, this, [this](const AppState& old, const AppState& now) {
                  const bool languageChanged = old.language != now.language;
                  // These are the parts of the state that the rows depend on. The language counts
                  // too, since it decides both the name order and the wording of the status lines.
                  if (languageChanged || old.friendProfiles != now.friendProfiles
                      || old.friendRequests != now.friendRequests || old.userStatuses != now.userStatuses
                      || old.currentUser != now.currentUser)
                      rebuild();
                  if (old.currentUser != now.currentUser)
                      updateRefreshing();
                  // addText() is worded on each read, so a visible outcome line follows a language
                  // switch only if the view is told to read it again.
                  if (languageChanged)
                      Q_EMIT addChanged();
              });
    }
    updateRefreshing();
    rebuild();
    Q_EMIT actionsChanged();
}

void FriendsModel::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    // The timer is settled before the signal, so a handler that reads `refreshing` gets the new
    // value.
    updateRefreshing();
    Q_EMIT activeChanged();
}

void FriendsModel::updateRefreshing()
{
    const bool wanted = m_actions && m_active && m_actions->store()->state().currentUser;
    // Comparing with the timer itself makes repeated calls harmless: a running timer is not
    // restarted and no extra refresh is sent.
    if (wanted == m_refreshTimer.isActive())
        return;
    if (wanted) {
        m_refreshTimer.start();
        refresh();
    } else {
        m_refreshTimer.stop();
    }
    // `refreshing` has no signal of its own and shares activeChanged, so it must be emitted here
    // even when `active` stayed the same.
    Q_EMIT activeChanged();
}

void FriendsModel::setFilter(const QString& filter)
{
    if (m_filter == filter)
        return;
    m_filter = filter;
    // The rows are rebuilt first, so handlers of filterChanged already see the filtered list.
    rebuild();
    Q_EMIT filterChanged();
}

QString FriendsModel::language() const
{
    return m_actions ? i18n::normalizedLanguage(m_actions->store()->state().language) : QStringLiteral("ru");
}

QString FriendsModel::addText() const
{
    return m_outcome ? addFriendText(language(), *m_outcome) : QString();
}

void FriendsModel::rebuild()
{
    const AppState state = m_actions ? m_actions->store()->state() : AppState {};
    const QString lang = language();
    // One time for the whole pass, so all rows measure "last seen" from the same moment.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();

    std::vector<FriendRowsModel::Row> friendRows;
    for (const FriendProfile& f : friendPageOrder(state.friendProfiles, m_filter, lang)) {
        const PersonRow p = personRow(state, f);
        friendRows.push_back(
            { p.id, p.name, p.avatar, p.avatarFrame, p.badge, p.status.presence, statusLine(lang, p.status, now) });
    }
    m_friends.setRows(std::move(friendRows));

    std::vector<FriendRowsModel::Row> requestRows;
    // Requests ignore the filter and carry no presence or status line.
    for (const FriendRequestEntry& r : *state.friendRequests)
        requestRows.push_back({ r.id, r.name, r.avatar, r.avatarFrame, r.badge, {}, {} });
    m_requests.setRows(std::move(requestRows));

    // The counts come from the store's lists, not from the rows: with 12 friends and a filter that
    // matches 3, the list has 3 rows and friendCount stays 12.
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
    if (m_actions)
        detach(m_actions->refreshFriends());
}

void FriendsModel::addFriend(const QString& nickname)
{
    // m_addBusy lets one attempt run at a time; a second call is dropped, not queued.
    if (!m_actions || m_addBusy || nickname.trimmed().isEmpty())
        return;
    detach(runAdd(nickname));
}

// The nickname is taken by value because the coroutine outlives the caller's string.
QCoro::Task<void> FriendsModel::runAdd(QString nickname)
{
    QPointer<FriendsModel> self(this);
    m_addBusy = true;
    m_outcomeTimer.stop();
    m_outcome.reset();
    Q_EMIT addChanged();
    QPointer<CommunityActions> client = m_actions;
    const std::optional<AddFriendOutcome> outcome = co_await client->addFriendByNickname(nickname);
    // The model may be destroyed during the wait, so no member may be touched before this check.
    if (!self)
        co_return;
    m_addBusy = false;
    m_outcome = outcome;
    // An attempt may end without an outcome; then no line is shown and there is nothing to time
    // out.
    if (outcome)
        m_outcomeTimer.start();
    Q_EMIT addChanged();
    // Comes after addChanged, so the view has the final busy flag and text when it clears its
    // input.
    if (outcome && isAddFriendSuccess(outcome->result))
        Q_EMIT addSucceeded();
}

void FriendsModel::accept(const QString& userId)
{
    if (m_actions)
        detach(m_actions->answerFriendRequest(userId, true));
}

void FriendsModel::decline(const QString& userId)
{
    if (m_actions)
        detach(m_actions->answerFriendRequest(userId, false));
}

void FriendsModel::removeFriend(const QString& userId)
{
    if (m_actions)
        detach(m_actions->removeFriend(userId));
}

void FriendsModel::openConversation(const QString& userId)
{
    if (!m_actions)
        return;
    // The room id is built from both users' ids, so without a signed-in user there is no
    // conversation to open.
    const auto& me = m_actions->store()->state().currentUser;
    if (me)
        m_actions->store()->openDM(dmRoomId(me->id, userId));
}

void FriendsModel::openProfile(const QString& userId)
{
    if (m_actions)
        m_actions->store()->setViewProfileId(userId);
}

} // namespace vemra::client
