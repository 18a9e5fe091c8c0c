/*
 * Holds one person's profile as fetched from the service and combines it with live store state
 * whenever the view reads a property. A new store link, a new user id or a change of the signed-in
 * user leads to reload(), which clears the old data, raises the generation number and starts a
 * fetch. Coroutines remember the generation they began with and leave the model alone if it has
 * moved on. Later store changes only emit viewChanged, upon which the getters compute their
 * answers anew.
 */
#include "community/profile_model.h"

#include "community/community_actions.h"
#include "community/profile_rules.h"
#include "i18n/time_format.h"
#include "i18n/translate.h"
#include "net/api.h"
#include "state/app_store.h"
#include "state/detach.h"

#include <QDateTime>

namespace vemra::client {

ProfileModel::ProfileModel(QObject* parent)
    : QObject(parent)
{ }

ProfileModel::~ProfileModel() = default;

void ProfileModel::setActions(CommunityActions* client)
{
    if (m_actions == client)
        return;
    // The old store must be let go before the pointer changes, or its changes would still reach
    // this model.
    QObject::disconnect(m_storeConnection);
    m_actions = client;
    if (m_actions)
        m_storeConnection = connect(m_actions->store(), &AppStore::changed, this, &ProfileModel::onStoreChanged);
    Q_EMIT actionsChanged();
    reload();
}

// Setting the same id does not fetch again; reload() is there for that.
void ProfileModel::setUserId(const QString& userId)
{
    if (m_userId == userId)
        return;
    m_userId = userId;
    Q_EMIT userIdChanged();
    reload();
}

QString ProfileModel::language() const
{
    return m_actions ? m_actions->store()->state().language : QStringLiteral("ru");
}

QString ProfileModel::currentUserId() const
{
    if (!m_actions)
        return {};
    const auto& me = m_actions->store()->state().currentUser;
    return me ? me->id : QString();
}

// Starts over for the current user id. The fields are cleared before the signals go out, so the
// view never shows the previous person's data under the new id.
void ProfileModel::reload()
{
    // Marks every fetch and friend action still under way as outdated. For this reason
    // m_friendBusy can be reset below without waiting for them.
    ++m_generation;
    m_user = {};
    m_achievements = {};
    m_requestSent = false;
    m_friendBusy = false;
    // Noted even when no fetch follows, so that onStoreChanged can tell whether this sign-in has
    // been dealt with.
    m_fetchedFor = currentUserId();
    const bool canFetch = m_actions && !m_userId.isEmpty() && !m_fetchedFor.isEmpty();
    // No user id yet counts as loading, since one may still be set. An id without a store or a
    // signed-in user is missing, as nothing can be fetched.
    m_phase = canFetch || m_userId.isEmpty() ? QStringLiteral("loading") : QStringLiteral("missing");
    Q_EMIT profileChanged();
    Q_EMIT viewChanged();
    if (canFetch)
        detach(fetch(m_generation, m_userId));
}

// Works on copies of the id and generation. m_actions is used untested because reload() calls this
// only when it is set.
QCoro::Task<void> ProfileModel::fetch(quint64 generation, QString userId)
{
    QPointer<ProfileModel> self(this);
    net::Api& api = m_actions->api();
    // Both requests are on their way before either answer is awaited.
    QCoro::Task<net::ApiResult> userCall = api.getUser(userId);
    QCoro::Task<net::ApiResult> medalsCall = api.getAchievements(userId);
    const net::ApiResult user = co_await std::move(userCall);
    const net::ApiResult medals = co_await std::move(medalsCall);
    // The order matters: m_generation is a member and may be read only once self is known to be
    // alive.
    if (!self || generation != m_generation)
        co_return;
    // A failed request and an answer without a "user" object both end as an empty record, and so
    // as "missing".
    const QJsonObject record = user ? user.object().value(QLatin1String("user")).toObject() : QJsonObject();
    if (record.isEmpty()) {
        m_phase = QStringLiteral("missing");
    } else {
        m_phase = QStringLiteral("found");
        m_user = record;
        // A medal failure only leaves the shelf empty.
        m_achievements = medals ? medals.object().value(QLatin1String("achievements")).toArray() : QJsonArray();
    }
    Q_EMIT profileChanged();
    Q_EMIT viewChanged();
}

void ProfileModel::onStoreChanged(const AppState& old, const AppState& now)
{
    const QString oldUser = old.currentUser ? old.currentUser->id : QString();
    const QString nowUser = now.currentUser ? now.currentUser->id : QString();
    // Signing out counts as a change too: the id becomes empty and reload() sets "missing". The
    // second test avoids a repeat when the last reload was already made for this user.
    if (oldUser != nowUser && nowUser != m_fetchedFor) {
        reload();
        return;
    }
    // These are the store fields that the getters read. A getter that starts to use another one
    // needs it added here, or the view will keep showing the old value.
    if (old.userStatuses != now.userStatuses || old.myStatus != now.myStatus || old.myActivity != now.myActivity
        || old.friendProfiles != now.friendProfiles || old.showCallButton != now.showCallButton
        || old.language != now.language)
        Q_EMIT viewChanged();
}

QString ProfileModel::name() const
{
    return m_user.value(QLatin1String("nickname")).toString();
}

bool ProfileModel::isSelf() const
{
    const QString me = currentUserId();
    return !me.isEmpty() && me == m_userId;
}

bool ProfileModel::isFriend() const
{
    if (!m_actions)
        return false;
    for (const FriendProfile& f : *m_actions->store()->state().friendProfiles) {
        if (f.id == m_userId)
            return true;
    }
    return false;
}

// A missing "createdAt" reads as 0, which the rule function shows as a dash.
QString ProfileModel::joinedDate() const
{
    return client::joinedDate(language(), qint64(m_user.value(QLatin1String("createdAt")).toDouble()));
}

QString ProfileModel::aboutLine() const
{
    return client::aboutLine(language(), qint64(m_user.value(QLatin1String("createdAt")).toDouble()));
}

QString ProfileModel::presence() const
{
    if (!m_actions)
        return QStringLiteral("online");
    return profilePresence(m_actions->store()->state(), m_userId, m_user.value(QLatin1String("status")).toString());
}

QString ProfileModel::statusText() const
{
    const QString lang = language();
    const QString shown = presence();
    if (shown == QLatin1String("dnd"))
        return i18n::translatePhrase(lang, QStringLiteral("не беспокоить"));
    if (shown == QLatin1String("online"))
        return i18n::translatePhrase(lang, QStringLiteral("в сети"));
    // Reached only when offline. For others the presence entry's time comes first, and the fetched
    // profile's time is used if that is zero or absent. For the user it stays 0, so no "last seen"
    // part is added.
    qint64 lastSeen = 0;
    if (m_actions && !isSelf()) {
        const AppState& state = m_actions->store()->state();
        const auto entry = state.userStatuses->constFind(m_userId);
        if (entry != state.userStatuses->constEnd())
            lastSeen = entry->lastSeen;
        if (lastSeen <= 0)
            lastSeen = qint64(m_user.value(QLatin1String("lastSeen")).toDouble());
    }
    QString text = i18n::translatePhrase(lang, QStringLiteral("не в сети"));
    if (lastSeen > 0) {
        text += QStringLiteral(" · ") + i18n::translatePhrase(lang, QStringLiteral("был(а) в сети")) + QLatin1Char(' ')
            + i18n::formatTimeAgo(lang, lastSeen, QDateTime::currentMSecsSinceEpoch());
    }
    return text;
}

QString ProfileModel::activityText() const
{
    if (!m_actions)
        return {};
    const AppState& state = m_actions->store()->state();
    QString activity;
    // The user's own activity is hidden while their status is offline. For others a presence entry
    // decides even when its activity is empty, and the fetched text serves only when there is no
    // entry.
    if (isSelf()) {
        activity = state.myStatus == QLatin1String("offline") ? QString() : state.myActivity;
    } else {
        const auto entry = state.userStatuses->constFind(m_userId);
        activity = entry != state.userStatuses->constEnd() ? entry->activity
                                                           : m_user.value(QLatin1String("activity")).toString();
    }
    if (activity.isEmpty())
        return {};
    return QStringLiteral("🎮 ") + i18n::translatePhrase(language(), QStringLiteral("Играет в")) + QLatin1Char(' ')
        + activity;
}

QVariantList ProfileModel::medals() const
{
    const QString lang = language();
    QVariantList out;
    for (const QJsonValue& value : m_achievements) {
        const QJsonObject medal = value.toObject();
        const QString id = medal.value(QLatin1String("id")).toString();
        // The service's name and description go in as the fallback for medals without a built-in
        // text.
        const MedalText text = medalText(
            lang, id, medal.value(QLatin1String("name")).toString(), medal.value(QLatin1String("desc")).toString());
        const bool earned = medal.value(QLatin1String("earned")).toBool();
        QString tooltip = text.name + QStringLiteral(" — ") + text.description;
        // Medals not yet earned stay in the list, marked by a lock in the tooltip.
        if (!earned)
            tooltip = QStringLiteral("🔒 ") + tooltip;
        out << QVariantMap { { QStringLiteral("id"), id },
            { QStringLiteral("emoji"), medal.value(QLatin1String("emoji")).toString() },
            { QStringLiteral("name"), text.name }, { QStringLiteral("tooltip"), tooltip },
            { QStringLiteral("earned"), earned } };
    }
    return out;
}

// Waits for "found" because callsDisabled comes from the fetched record; without that flag in the
// record, calls are allowed.
bool ProfileModel::canCall() const
{
    return m_actions && m_phase == QLatin1String("found") && !isSelf() && m_actions->store()->state().showCallButton
        && !m_user.value(QLatin1String("callsDisabled")).toBool();
}

// The friend list goes before m_requestSent, so once a sent request is accepted and the list shows
// it, the button turns from "sent" to "remove".
QString ProfileModel::friendState() const
{
    if (isFriend())
        return QStringLiteral("remove");
    return m_requestSent ? QStringLiteral("sent") : QStringLiteral("add");
}

QString ProfileModel::friendText() const
{
    const QString state = friendState();
    const QString russian = state == QLatin1String("remove") ? QStringLiteral("Удалить")
        : state == QLatin1String("sent")                     ? QStringLiteral("Запрос отправлен")
                                                             : QStringLiteral("Добавить в друзья");
    return i18n::translatePhrase(language(), russian);
}

void ProfileModel::message()
{
    const QString me = currentUserId();
    if (!m_actions || me.isEmpty() || m_userId.isEmpty() || isSelf())
        return;
    // Opening the conversation also closes the profile (the store clears viewProfileId), which may
    // end this object: nothing is touched after it.
    m_actions->store()->openDM(dmRoomId(me, m_userId));
}

void ProfileModel::call()
{
    // Read into a local first, as it is needed for the room id, and an empty one stops the call.
    const QString me = currentUserId();
    if (!canCall() || me.isEmpty())
        return;
    // The call is asked for first: closing the profile may end this object.
    Q_EMIT callRequested(dmRoomId(me, m_userId));
    close();
}

// While an action runs, or once a request has been sent, further presses do nothing. The direction
// is fixed here from the friend list, so a list change during the request does not reverse it.
void ProfileModel::toggleFriend()
{
    if (!m_actions || m_friendBusy || isSelf() || m_userId.isEmpty() || friendState() == QLatin1String("sent"))
        return;
    detach(runFriendAction(m_userId, isFriend()));
}

QCoro::Task<void> ProfileModel::runFriendAction(QString userId, bool remove)
{
    QPointer<ProfileModel> self(this);
    QPointer<CommunityActions> client(m_actions);
    const quint64 generation = m_generation;
    // Set before the request goes out, so a second press cannot start another action meanwhile.
    m_friendBusy = true;
    Q_EMIT viewChanged();
    CommunityActions* actions = client;
    // Two plain awaits: an await inside a conditional expression is not safe with every compiler.
    std::optional<net::ApiResult> result;
    if (remove)
        result = co_await actions->unfriend(userId);
    else
        result = co_await actions->sendFriendRequest(userId);
    // Placed before the generation check, so a failure is reported even if the view has moved on
    // to another person.
    if (client && result && !*result) {
        const QString message = result->error().message;
        client->store()->pushToast(message.isEmpty() ? i18n::translatePhrase(client->store()->state().language,
                                       QStringLiteral("Ошибка при добавлении в друзья"))
                                                     : message,
            QStringLiteral("error"));
    }
    // After a reload the busy flag belongs to the new profile and was already reset there; writing
    // it now could free a button whose own action is still running.
    if (!self || generation != m_generation)
        co_return;
    m_friendBusy = false;
    // A failure leaves the flag as it was, so a request that did not go through can be tried
    // again.
    if (result && result->ok())
        m_requestSent = !remove;
    Q_EMIT viewChanged();
}

// Closes only if the store still shows this user, so that a late call cannot shut a profile opened
// for someone else.
void ProfileModel::close()
{
    if (m_actions && m_actions->store()->state().viewProfileId == m_userId)
        m_actions->store()->setViewProfileId(QString());
}

} // namespace vemra::client
