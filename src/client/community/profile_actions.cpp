/*
 * Answers what a user card asks about a person by reading the store's current state on each call,
 * and passes the card's commands on to the store or the service. No data about people is kept
 * here; the only field is a guarded pointer to the CommunityActions object, and without it lookups
 * give empty or false answers. Adding and removing a friend share one coroutine, which outlives
 * the call that started it and so checks its pointers again before it shows a toast or emits a
 * signal. Presence and placement are left to the functions of profile_rules.
 */
#include "community/profile_actions.h"

#include "community/community_actions.h"
#include "community/profile_rules.h"
#include "i18n/translate.h"
#include "state/app_store.h"
#include "state/detach.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QVariantList>

namespace vemra::client {

namespace {

// Gives null when the server has no entry, when its entry holds no list, or when the user is not
// in it. The result points into the state's own list, so use it at once and don't keep it across a
// store change.
const MemberRecord* findMember(const AppState& state, const QString& serverId, const QString& userId)
{
    const auto members = state.serverMembers->constFind(serverId);
    if (members == state.serverMembers->constEnd() || !*members)
        return nullptr;
    for (const MemberRecord& m : **members) {
        if (m.id == userId)
            return &m;
    }
    return nullptr;
}

// Like findMember, this returns a pointer into the state, valid only while that list lives.
const FriendProfile* findFriend(const AppState& state, const QString& userId)
{
    for (const FriendProfile& f : *state.friendProfiles) {
        if (f.id == userId)
            return &f;
    }
    return nullptr;
}

} // namespace

ProfileActions::ProfileActions(QObject* parent)
    : QObject(parent)
{ }

// Setting the same object again emits nothing, so bindings on it are not evaluated needlessly.
void ProfileActions::setActions(CommunityActions* client)
{
    if (m_actions == client)
        return;
    m_actions = client;
    Q_EMIT actionsChanged();
}

// Russian is the fallback because the phrases handed to translatePhrase are themselves written in
// Russian.
QString ProfileActions::language() const
{
    return m_actions ? m_actions->store()->state().language : QStringLiteral("ru");
}

// An empty id is never the user, and while nobody is signed in the answer is false for every id.
bool ProfileActions::isSelf(const QString& userId) const
{
    if (!m_actions)
        return false;
    const auto& me = m_actions->store()->state().currentUser;
    return me && !userId.isEmpty() && me->id == userId;
}

bool ProfileActions::isFriend(const QString& userId) const
{
    return m_actions && findFriend(m_actions->store()->state(), userId) != nullptr;
}

QVariantMap ProfileActions::card(const QString& userId, const QString& serverId, const QVariantMap& known) const
{
    QVariantMap out;
    if (!m_actions)
        return out;
    // Held by reference, with member and friendRecord pointing into it. That works because the
    // card is built in one go, without suspending.
    const AppState& state = m_actions->store()->state();
    const QString lang = language();
    const QString server = serverId.isEmpty() ? state.activeServerId : serverId;
    const MemberRecord* member = server.isEmpty() ? nullptr : findMember(state, server, userId);
    const FriendProfile* friendRecord = findFriend(state, userId);

    // The caller's values are only a starting point. A record found below replaces all four, even
    // with empty ones: a member without an avatar shows none, although `known` had one.
    QString name = known.value(QStringLiteral("name")).toString();
    QString avatar = known.value(QStringLiteral("avatar")).toString();
    QString frame = known.value(QStringLiteral("avatarFrame")).toString();
    QString badge = known.value(QStringLiteral("badge")).toString();
    QString nameColor;
    QString recordStatus;
    std::optional<bool> recordOnline;
    QString customStatus;
    QString activity;
    QString roleLabel;
    QVariantList roles;
    // The member record wins over the friend record because it carries the server's nick, colours
    // and roles. A friend who is also a member therefore appears as on the server, while the
    // friend flag is still set from friendRecord.
    if (member) {
        name = member->serverNick.isEmpty() ? member->name : member->serverNick;
        avatar = member->avatar;
        frame = member->avatarFrame;
        badge = member->badge;
        // The role's colour goes before the member's own nick colour.
        nameColor = member->roleColor.isEmpty() ? member->nickColor : member->roleColor;
        recordStatus = member->status;
        recordOnline = member->online;
        customStatus = member->customStatus;
        activity = member->activity;
        // Any other role leaves the label empty.
        if (member->role == QLatin1String("owner"))
            roleLabel = i18n::translatePhrase(lang, QStringLiteral("Владелец сервера"));
        else if (member->role == QLatin1String("moderator"))
            roleLabel = i18n::translatePhrase(lang, QStringLiteral("Модератор"));
        for (const MemberRole& role : member->roles) {
            roles << QVariantMap { { QStringLiteral("name"), role.name },
                { QStringLiteral("color"), role.color.isEmpty() ? QStringLiteral("#8b8b8b") : role.color } };
        }
    } else if (friendRecord) {
        name = friendRecord->name;
        avatar = friendRecord->avatar;
        frame = friendRecord->avatarFrame;
        badge = friendRecord->badge;
        recordStatus = friendRecord->status;
        recordOnline = friendRecord->online;
        customStatus = friendRecord->customStatus;
        activity = friendRecord->activity;
    }

    const bool self = isSelf(userId);
    // The record's texts give way to fresher sources: the user's own fields for the user, the
    // presence entry for others. An entry replaces both texts even when its own are empty, so a
    // finished game does not linger from the record.
    if (self) {
        customStatus = state.myCustomStatus;
        activity = state.myStatus == QLatin1String("offline") ? QString() : state.myActivity;
    } else if (const auto entry = state.userStatuses->constFind(userId); entry != state.userStatuses->constEnd()) {
        customStatus = entry->customStatus;
        activity = entry->activity;
    }
    // With neither record found, recordStatus is empty and recordOnline unset, so a stranger
    // without a presence entry comes out as offline.
    const QString presence = hoverCardPresence(state, userId, recordStatus, recordOnline);
    const QString word = presence == QLatin1String("dnd") ? QStringLiteral("Не беспокоить")
        : presence == QLatin1String("offline")            ? QStringLiteral("Не в сети")
                                                          : QStringLiteral("В сети");
    const bool isFriendUser = friendRecord != nullptr;

    out[QStringLiteral("userId")] = userId;
    out[QStringLiteral("name")] = name;
    out[QStringLiteral("nameColor")] = nameColor;
    out[QStringLiteral("avatar")] = avatar;
    out[QStringLiteral("avatarFrame")] = frame;
    out[QStringLiteral("badge")] = badge;
    out[QStringLiteral("presence")] = presence;
    out[QStringLiteral("statusWord")] = i18n::translatePhrase(lang, word);
    out[QStringLiteral("customStatus")] = customStatus;
    // The activity "Chess" gives "🎮 Играет в Chess" in Russian; an empty one gives no text at all,
    // not a bare prefix.
    out[QStringLiteral("activityText")] = activity.isEmpty()
        ? QString()
        : QStringLiteral("🎮 ") + i18n::translatePhrase(lang, QStringLiteral("Играет в")) + QLatin1Char(' ') + activity;
    out[QStringLiteral("roleLabel")] = roleLabel;
    out[QStringLiteral("roles")] = roles;
    out[QStringLiteral("self")] = self;
    out[QStringLiteral("friend")] = isFriendUser;
    out[QStringLiteral("messageText")] = self
        ? QString()
        : i18n::translatePhrase(lang, isFriendUser ? QStringLiteral("Написать") : QStringLiteral("Написать сообщение"));
    return out;
}

void ProfileActions::addFriend(const QString& userId)
{
    if (m_actions && !userId.isEmpty() && !isSelf(userId))
        detach(runFriendAction(userId, false));
}

void ProfileActions::removeFriend(const QString& userId)
{
    if (m_actions && !userId.isEmpty() && !isSelf(userId))
        detach(runFriendAction(userId, true));
}

// The id is taken by value because the coroutine goes on after its caller's reference may have
// ended. Callers check m_actions first, as it is used here without a test.
QCoro::Task<void> ProfileActions::runFriendAction(QString userId, bool remove)
{
    // Either object may be destroyed while the request is out; the guarded pointers turn null
    // then, and each is tested before use after the await.
    QPointer<ProfileActions> self(this);
    QPointer<CommunityActions> client(m_actions);
    CommunityActions* actions = client;
    // Two plain awaits: an await inside a conditional expression is not safe with every compiler.
    std::optional<net::ApiResult> result;
    if (remove)
        result = co_await actions->unfriend(userId);
    else
        result = co_await actions->sendFriendRequest(userId);
    // This needs only the client, so a failure is still shown when the card that asked is already
    // gone. The service's own message is preferred to the general one.
    if (client && result && !*result) {
        const QString message = result->error().message;
        const QString fallback = remove ? QStringLiteral("Не удалось удалить из друзей")
                                        : QStringLiteral("Ошибка при добавлении в друзья");
        client->store()->pushToast(
            message.isEmpty() ? i18n::translatePhrase(client->store()->state().language, fallback) : message,
            QStringLiteral("error"));
    }
    if (!self)
        co_return;
    // Only an accepted request gets this signal, and it comes before friendActionEnded, which
    // follows success and failure alike.
    if (!remove && result && result->ok())
        Q_EMIT friendRequestDone(userId);
    Q_EMIT friendActionEnded(userId);
}

void ProfileActions::openProfile(const QString& userId)
{
    if (m_actions && !userId.isEmpty())
        m_actions->store()->setViewProfileId(userId);
}

void ProfileActions::openConversation(const QString& userId)
{
    if (!m_actions)
        return;
    const auto& me = m_actions->store()->state().currentUser;
    // A conversation needs two different people, as its room id is made from both ids.
    if (me && !userId.isEmpty() && me->id != userId)
        m_actions->store()->openDM(dmRoomId(me->id, userId));
}

void ProfileActions::copyId(const QString& userId)
{
    // Without a clipboard there is simply nothing to paste.
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(userId);
}

QPointF ProfileActions::cardPosition(qreal anchorX, qreal anchorY, qreal anchorWidth, qreal anchorHeight,
    qreal cardWidth, qreal cardHeight, qreal windowWidth, qreal windowHeight) const
{
    return hoverCardPosition(QRectF(anchorX, anchorY, anchorWidth, anchorHeight), QSizeF(cardWidth, cardHeight),
        QSizeF(windowWidth, windowHeight));
}

} // namespace vemra::client
