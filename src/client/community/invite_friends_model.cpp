/*
 * Runs the invite dialog for one server: its link, the filtered friend list and the marks on
 * friends just invited. open() starts a new attempt by raising m_attempt and clearing the old
 * results. Each coroutine and delayed callback carries the number it started with and gives up
 * when the number has moved on, so a late answer cannot reach a reopened dialog. The server id has
 * to be set before open(), which uses it to ask for the link.
 */
#include "community/invite_friends_model.h"

#include "i18n/translate.h"
#include "state/app_store.h"
#include "state/detach.h"
#include "state/slice_watch.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

namespace vemra::client {

namespace {
constexpr int copiedTickMs = 2000;
constexpr int sentMarkMs = 2500;
} // namespace

InviteFriendsModel::InviteFriendsModel(QObject* parent)
    : QObject(parent)
{ }

void InviteFriendsModel::setActions(ServerActions* actions)
{
    if (m_actions == actions)
        return;
    QObject::disconnect(m_connection);
    m_actions = actions;
    if (actions) {
        m_connection = watchSlice(
            actions->store(), this, [](const AppState& s) { return std::make_pair(s.friendProfiles, s.servers); },
            [this](const auto&) { rebuildFriends(); });
    }
    rebuildFriends();
    Q_EMIT actionsChanged();
}

// Only the id changes here; the link, errors and sent marks of the former server stay until open()
// clears them.
void InviteFriendsModel::setServerId(const QString& serverId)
{
    if (m_serverId == serverId)
        return;
    m_serverId = serverId;
    Q_EMIT serverChanged();
}

QString InviteFriendsModel::serverName() const
{
    const ServerPtr server = m_actions ? findServer(m_actions->store()->state(), m_serverId) : ServerPtr();
    return server ? server->name : QString();
}

void InviteFriendsModel::setChosenLimit(int limit)
{
    if (m_chosenLimit == limit)
        return;
    // Affects the next createLink() only; a link already shown keeps its own limit in
    // m_linkMaxUses.
    m_chosenLimit = limit;
    Q_EMIT linkChanged();
}

void InviteFriendsModel::setQuery(const QString& query)
{
    if (m_query == query)
        return;
    m_query = query;
    rebuildFriends();
}

std::vector<FriendProfile> InviteFriendsModel::matchingFriends(const AppState& state, const QString& query)
{
    // A query of blanks counts as empty and matches everyone. For example, " an " is cut to "an"
    // and finds both "Ivan" and "Anna".
    const QString needle = query.trimmed();
    const QString me = currentUserId(state);
    std::vector<FriendProfile> out;
    for (const FriendProfile& friendProfile : *state.friendProfiles) {
        if (friendProfile.id == me)
            continue;
        if (needle.isEmpty() || friendProfile.name.contains(needle, Qt::CaseInsensitive))
            out.push_back(friendProfile);
    }
    return out;
}

void InviteFriendsModel::rebuildFriends()
{
    const AppState state = m_actions ? m_actions->store()->state() : AppState {};
    QVariantList list;
    for (const FriendProfile& f : matchingFriends(state, m_query)) {
        // The mark is copied into the row, so a change to m_sent shows only after another
        // rebuildFriends().
        list.append(QVariantMap { { QStringLiteral("userId"), f.id }, { QStringLiteral("name"), f.name },
            { QStringLiteral("avatar"), f.avatar }, { QStringLiteral("sent"), m_sent.contains(f.id) } });
    }
    m_friends = list;
    // Asked with an empty query, so the view can tell having no friends from having none that
    // match: 5 friends and a query that fits none give an empty list with hasFriends true.
    m_hasFriends = !matchingFriends(state, QString()).empty();
    // This signal also stands for `query` and `inviteError`, so callers set those before they
    // rebuild.
    Q_EMIT friendsChanged();
}

QString InviteFriendsModel::limitText(int maxUses) const
{
    const QString language = m_actions ? m_actions->store()->state().language : QStringLiteral("ru");
    // Zero and negative limits both mean no limit. In English 1 gives "Can be used once" and 10
    // gives "Can be used 10 times".
    if (maxUses <= 0)
        return i18n::translatePhrase(language, QStringLiteral("Без ограничения по числу использований"));
    if (language == QLatin1String("en"))
        return maxUses == 1 ? QStringLiteral("Can be used once")
                            : QStringLiteral("Can be used ") + QString::number(maxUses) + QStringLiteral(" times");
    return QStringLiteral("Можно использовать ") + QString::number(maxUses) + QStringLiteral(" раз");
}

void InviteFriendsModel::open()
{
    // Raised first, so answers to requests from the former opening are recognised as stale. The
    // chosen limit is not cleared and carries over.
    ++m_attempt;
    m_linkUrl.clear();
    m_linkMaxUses = 0;
    m_linkError.clear();
    m_linkBusy = false;
    m_copied = false;
    m_inviteError.clear();
    m_sent.clear();
    m_query.clear();
    Q_EMIT linkChanged();
    rebuildFriends();
    // The reset above happens in any case; only the requests need actions and a server.
    if (!m_actions || m_serverId.isEmpty())
        return;
    detach(m_actions->community()->refreshFriends());
    detach(loadLink(m_attempt));
}

QCoro::Task<void> InviteFriendsModel::loadLink(quint64 attempt)
{
    QPointer<InviteFriendsModel> self(this);
    const std::optional<InviteLink> link = co_await m_actions->serverInviteLink(m_serverId);
    // The last condition covers a link made by createLink() while this request was waiting: the
    // new link stays. Finding no link is not an error and changes nothing.
    if (!self || attempt != m_attempt || !link || !m_linkUrl.isEmpty())
        co_return;
    m_linkUrl = link->url;
    m_linkMaxUses = link->maxUses;
    Q_EMIT linkChanged();
}

void InviteFriendsModel::createLink()
{
    if (!m_actions || m_linkBusy || m_serverId.isEmpty())
        return;
    m_linkBusy = true;
    m_linkError.clear();
    Q_EMIT linkChanged();
    // The limit is passed as it is now, so choosing another during the wait does not affect this
    // link.
    detach(makeLink(m_attempt, m_chosenLimit));
}

QCoro::Task<void> InviteFriendsModel::makeLink(quint64 attempt, int limit)
{
    QPointer<InviteFriendsModel> self(this);
    const auto [link, error] = co_await m_actions->createServerInviteLink(m_serverId, limit);
    // A stale answer must leave before m_linkBusy is cleared, since the flag may by then belong to
    // a request of the newer attempt.
    if (!self || attempt != m_attempt)
        co_return;
    m_linkBusy = false;
    if (link) {
        m_linkUrl = link->url;
        m_linkMaxUses = link->maxUses;
        // The tick spoke of the previous link, and the new one has not been copied yet. On failure
        // the previous link stays on show beside the error.
        m_copied = false;
    } else {
        m_linkError = error.isEmpty() ? QStringLiteral("Не удалось создать ссылку") : error;
    }
    Q_EMIT linkChanged();
}

void InviteFriendsModel::copyLink()
{
    if (m_linkUrl.isEmpty())
        return;
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(m_linkUrl);
    m_copied = true;
    Q_EMIT linkChanged();
    const quint64 attempt = m_attempt;
    // With `this` as context the callback is dropped if the model is destroyed first.
    QTimer::singleShot(copiedTickMs, this, [this, attempt] {
        if (attempt != m_attempt || !m_copied)
            return;
        m_copied = false;
        Q_EMIT linkChanged();
    });
}

void InviteFriendsModel::invite(const QString& friendId)
{
    // A friend whose mark is still shown is skipped; once the mark goes, they can be invited
    // again.
    if (!m_actions || m_serverId.isEmpty() || m_sent.contains(friendId))
        return;
    detach(sendInvite(m_attempt, friendId));
}

QCoro::Task<void> InviteFriendsModel::sendInvite(quint64 attempt, QString friendId)
{
    QPointer<InviteFriendsModel> self(this);
    const ActionOutcome outcome = co_await m_actions->inviteToServer(friendId, m_serverId);
    if (!self || attempt != m_attempt)
        co_return;
    if (!outcome.ok) {
        // The error is set before the rebuild because the rebuild sends the signal that announces
        // it.
        m_inviteError = outcome.error.isEmpty() ? QStringLiteral("Не удалось отправить приглашение") : outcome.error;
        rebuildFriends();
        co_return;
    }
    m_inviteError.clear();
    m_sent.insert(friendId);
    rebuildFriends();
    QTimer::singleShot(sentMarkMs, this, [this, attempt, friendId] {
        // Reopening clears the marks, and the same friend may have a new one. If the first mark is
        // set at 0 s and, after reopening, another at 1.5 s, the old timer does nothing at 2.5 s
        // and the new mark stays until 4 s.
        if (attempt != m_attempt)
            return;
        m_sent.remove(friendId);
        rebuildFriends();
    });
}

} // namespace vemra::client
