/*
 * Turns incoming gateway messages about people and servers into store updates, refetches and
 * toasts. Registration only binds a lambda per message type; the lambda runs later, each time the
 * dispatch delivers such a message. A message that carries the new values goes through a pure
 * transition handed to the store's update, while one that merely announces a change calls a
 * refresh callback. Kicks, bans and time-outs also end a voice call on the server concerned, and
 * their toast texts come from the functions at the end, which take time and language as arguments.
 */
#include "community/community_handlers.h"

#include "community/community_transitions.h"
#include "community/presence.h"
#include "i18n/time_format.h"
#include "i18n/translate.h"
#include "state/app_store.h"
#include "wire/gateway_dispatch.h"
#include "wire/gateway_inbound.h"

#include <QDateTime>
#include <cmath>

namespace vemra::client {

using namespace wire::inbound;

namespace {

// The leading space belongs to the result, so callers append it straight to a phrase. An empty
// name adds nothing at all, which avoids a dangling space or a pair of empty quotes.
QString inQuotes(const QString& name)
{
    return name.isEmpty() ? QString() : QStringLiteral(" «") + name + QStringLiteral("»");
}

void run(const std::function<void()>& effect)
{
    // Calling an empty std::function throws std::bad_function_call, so a refresh that was left
    // unset is skipped here.
    if (effect)
        effect();
}

void runFor(const std::function<void(const QString&)>& effect, const QString& id)
{
    if (effect)
        effect(id);
}

// Gives an empty id while nobody is signed in. Callers must therefore rule out an empty id in the
// message first, or two empty ids would compare as equal.
QString myId(const AppStore& store)
{
    const auto& user = store.state().currentUser;
    return user ? user->id : QString();
}

bool inVoiceOn(const AppStore& store, const QString& serverId)
{
    const auto& voice = store.state().voiceConnection;
    // The empty check keeps a message without a server id from matching a voice connection that
    // has no server id either.
    return voice && !serverId.isEmpty() && voice->serverId == serverId;
}

void handlePeopleMessages(wire::GatewayDispatch& dispatch, AppStore* s, const CommunityRefreshes* r)
{
    // The lambdas ask the dispatch for the time when a message is handled, not when they are
    // registered.
    wire::GatewayDispatch* clock = &dispatch;
    dispatch.on<PresenceSnapshot>([s, clock](const PresenceSnapshot& m) {
        std::vector<PresenceUpdate> users;
        users.reserve(m.users.size());
        // The braces fill PresenceUpdate by position, so the order here has to follow the order of
        // its fields.
        for (const PresenceEntry& entry : m.users)
            users.push_back({ entry.userId, entry.status, entry.activity, entry.customStatus });
        s->update(applyPresenceSnapshot, users, clock->now());
    });
    dispatch.on<UserStatusChanged>([s, clock](const UserStatusChanged& m) {
        // The signed-in user's own status is dropped, so this message cannot overwrite it.
        if (m.userId.isEmpty() || m.userId == myId(*s))
            return;
        s->update(applyUserStatusChange, m.userId, m.status, m.activity, std::optional(m.customStatus), m.lastSeen,
            clock->now());
    });
    dispatch.on<UserProfileChanged>([s](const UserProfileChanged& m) {
        s->update(applyUserProfileChange, m.userId, ProfileChange { m.name, m.avatar, m.avatarFrame });
    });
    dispatch.on<UserBadgeChanged>(
        [s](const UserBadgeChanged& m) { s->update(applyUserBadgeChange, m.userId, m.badge); });
    dispatch.on<UserDeleted>([s](const UserDeleted& m) {
        if (!m.userId.isEmpty())
            s->update(removeUserLocally, m.userId);
    });
    dispatch.on<FriendsChanged>([s, r](const FriendsChanged& m) {
        // The message matters only when it names the signed-in user; changes between other people
        // cause no refetch.
        if (!m.userId.isEmpty() && m.userId == myId(*s))
            run(r->refreshFriends);
    });
}

void handleServerMessages(wire::GatewayDispatch& dispatch, AppStore* s, const CommunityRefreshes* r, const VoiceCues* c)
{
    wire::GatewayDispatch* clock = &dispatch;
    dispatch.on<ServersChanged>([r](const ServersChanged& m) {
        // The server list is refetched even when no server is named; the member list needs an id
        // to ask for.
        run(r->refreshServers);
        if (!m.serverId.isEmpty())
            runFor(r->refreshServerMembers, m.serverId);
    });
    dispatch.on<ServerBadgeChanged>(
        [s](const ServerBadgeChanged& m) { s->update(applyServerBadgeChange, m.serverId, m.badge); });
    dispatch.on<RolesChanged>([r](const RolesChanged& m) {
        // Without a server id nothing is refetched, not even the server list, unlike in the
        // handler for changed servers.
        if (m.serverId.isEmpty())
            return;
        runFor(r->refreshServerRoles, m.serverId);
        runFor(r->refreshServerMembers, m.serverId);
        run(r->refreshServers);
    });
    dispatch.on<MemberAppearanceChanged>([s](const MemberAppearanceChanged& m) {
        s->update(applyMemberAppearance, m.serverId, m.userId, m.color, m.nick);
    });
    dispatch.on<ServerKicked>([s, r, c](const ServerKicked& m) {
        // Only a call on the server named in the message ends. A kick from one server leaves a
        // call on another running.
        if (inVoiceOn(*s, m.serverId))
            leaveVoiceRoom(*s, *c);
        run(r->refreshServers);
        s->pushToast(moderation_text::kicked(m.serverName), QStringLiteral("error"));
    });
    dispatch.on<ServerBanned>([s, r, c](const ServerBanned& m) {
        if (inVoiceOn(*s, m.serverId))
            leaveVoiceRoom(*s, *c);
        run(r->refreshServers);
        // The language is read when the ban arrives, because the text is translated and its date
        // formatted before it becomes a toast.
        s->pushToast(moderation_text::banned(s->state().language, m.serverName, m.expiresAt), QStringLiteral("error"));
    });
    dispatch.on<ServerTimedOut>([s, c, clock](const ServerTimedOut& m) {
        // A time-out ends the voice call as a kick does, but it does not refetch the server list.
        if (inVoiceOn(*s, m.serverId))
            leaveVoiceRoom(*s, *c);
        s->pushToast(moderation_text::timedOut(m.serverName, m.until, clock->now()), QStringLiteral("error"));
    });
    dispatch.on<ServerInvite>([s, r](const ServerInvite& m) {
        // The message supplies only the toast text; the invitation list itself comes from the
        // refetch.
        run(r->refreshServerInvites);
        s->pushToast(m.fromName + QStringLiteral(" приглашает тебя на сервер «") + m.serverName + QStringLiteral("»"),
            QStringLiteral("info"));
    });
    dispatch.on<ServerInviteAccepted>([s](const ServerInviteAccepted& m) {
        s->pushToast(m.toName + QStringLiteral(" принял(а) приглашение на сервер"), QStringLiteral("success"));
    });
    dispatch.on<ServerInviteDeclined>([s](const ServerInviteDeclined& m) {
        s->pushToast(m.toName + QStringLiteral(" отклонил(а) приглашение на сервер"), QStringLiteral("info"));
    });
}

} // namespace

void handleCommunityMessages(
    wire::GatewayDispatch& dispatch, AppStore& store, const CommunityRefreshes& refreshes, const VoiceCues& cues)
{
    // The lambdas keep the store's address too, so the store must also live as long as the
    // dispatch can deliver messages.
    handlePeopleMessages(dispatch, &store, &refreshes);
    handleServerMessages(dispatch, &store, &refreshes, &cues);
}

namespace moderation_text {

QString kicked(const QString& serverName)
{
    return QStringLiteral("Вы были исключены с сервера") + inQuotes(serverName);
}

QString banned(const QString& language, const QString& serverName, qint64 expiresAt)
{
    // Each fixed piece is looked up on its own, so the server name and the date never become part
    // of a dictionary phrase.
    const auto piece
        = [&language](const char16_t* russian) { return i18n::translatePhrase(language, QString::fromUtf16(russian)); };
    QString text = piece(u"Вы забанены на сервере") + inQuotes(serverName) + QLatin1Char(' ');
    // A negative time counts as permanent, just like 0. With the name "Foo" and 0 the Russian text
    // reads "Вы забанены на сервере «Foo» навсегда".
    if (expiresAt > 0)
        text += piece(u"до") + QLatin1Char(' ')
            + i18n::formatDateTime(language, QDateTime::fromMSecsSinceEpoch(expiresAt));
    else
        text += piece(u"навсегда");
    return text;
}

QString timedOut(const QString& serverName, qint64 until, qint64 now)
{
    // Rounds up to whole minutes and never shows less than 1: 90000 ms left gives 1.5 and so 2,
    // while a time already past gives 1. Dividing by 60000.0 matters, since integer division would
    // drop the fraction before ceil sees it.
    const auto minutes = std::max<qint64>(1, static_cast<qint64>(std::ceil((until - now) / 60000.0)));
    return QStringLiteral("Вы в тайм-ауте на сервере") + inQuotes(serverName) + QStringLiteral(" — примерно ")
        + QString::number(minutes) + QStringLiteral(" мин.");
}

} // namespace moderation_text

} // namespace vemra::client
