/*
 * Sends moderation requests and turns their answers into plain results for the caller. An action
 * tests for a signed-in user, makes the request and passes it to run(), which waits, drops answers
 * that come too late and reports failures; the load functions go through load() in the same way
 * and hand back a JSON array. Some actions then refresh the store's lists through
 * CommunityActions. updateMyAppearance() works in the other order: it changes the store first and
 * reloads the members after a failure.
 */
#include "community/moderation_actions.h"

#include "community/community_transitions.h"
#include "state/app_store.h"

#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcModeration, "vemra.client.moderation", QtInfoMsg)

namespace vemra::client {

namespace {

// The service's own message wins; the fallback is used when the error has no text or the result is
// not an error.
QString failureText(const net::ApiResult& result, const QString& fallback)
{
    const QString text = result.ok() ? QString() : result.error().message;
    return text.isEmpty() ? fallback : text;
}

} // namespace

ModerationActions::ModerationActions(CommunityActions* community, QObject* parent)
    : QObject(parent)
    , m_community(community)
    , m_store(community->store())
    , m_api(&community->api())
{ }

QString ModerationActions::currentUserId() const
{
    const auto& user = m_store->state().currentUser;
    return user ? user->id : QString();
}

// `request` is already under way when it gets here, because a QCoro task starts as soon as it is
// made. So the actions must test for a signed-in user before they call the API; the test below
// comes after the request.
QCoro::Task<bool> ModerationActions::run(QCoro::Task<net::ApiResult> request, QString failure)
{
    QPointer<ModerationActions> self(this);
    const QString user = currentUserId();
    const net::ApiResult result = co_await std::move(request);
    // `self` is tested first, since currentUserId() reads a member. A late answer gives false
    // without a toast, even if the service did what was asked: when A signs out and B signs in, B
    // sees nothing of A's request.
    if (!self || user.isEmpty() || currentUserId() != user)
        co_return false;
    if (!result) {
        qCWarning(lcModeration) << failure << result.error().message;
        m_store->pushToast(failureText(result, failure), QStringLiteral("error"));
        co_return false;
    }
    co_return true;
}

QCoro::Task<std::optional<QJsonArray>> ModerationActions::load(
    QCoro::Task<net::ApiResult> request, QString field, QString failure)
{
    QPointer<ModerationActions> self(this);
    const QString user = currentUserId();
    const net::ApiResult result = co_await std::move(request);
    if (!self || user.isEmpty() || currentUserId() != user)
        co_return std::nullopt;
    if (!result) {
        m_store->pushToast(failureText(result, failure), QStringLiteral("error"));
        co_return std::nullopt;
    }
    // A missing field, or one that is not an array, gives an empty array. So an empty list is
    // still an answer, while nullopt means there is none to use.
    co_return result.object().value(field).toArray();
}

QCoro::Task<void> ModerationActions::refreshRolesAndMembers(QString serverId)
{
    QPointer<CommunityActions> community(m_community);
    // Both tasks are made before the first wait, so the two refreshes run side by side instead of
    // one after the other.
    QCoro::Task<void> roles = m_community->refreshServerRoles(serverId);
    QCoro::Task<void> members = m_community->refreshServerMembers(serverId);
    co_await std::move(roles);
    co_await std::move(members);
}

QCoro::Task<bool> ModerationActions::kickMember(QString serverId, QString userId)
{
    if (currentUserId().isEmpty())
        co_return false;
    co_return co_await run(m_api->kickMember(serverId, userId), QStringLiteral("Не удалось исключить участника"));
}

QCoro::Task<bool> ModerationActions::banMember(QString serverId, QString userId, int hours, QString reason)
{
    if (currentUserId().isEmpty())
        co_return false;
    QJsonObject options { { QStringLiteral("hours"), hours } };
    // A reason made only of spaces counts as none, and its key is left out of the request.
    if (!reason.trimmed().isEmpty())
        options.insert(QStringLiteral("reason"), reason.trimmed());
    const bool ok = co_await run(m_api->banMember(serverId, userId, options), QStringLiteral("Не удалось забанить"));
    // The refresh is not awaited, so the caller gets its answer before the new list is in. A QCoro
    // task that is dropped like this keeps running.
    if (ok)
        m_community->refreshServerMembers(serverId);
    co_return ok;
}

QCoro::Task<bool> ModerationActions::unbanMember(QString serverId, QString userId)
{
    if (currentUserId().isEmpty())
        co_return false;
    co_return co_await run(m_api->unbanMember(serverId, userId), QStringLiteral("Не удалось разбанить"));
}

QCoro::Task<bool> ModerationActions::timeoutMember(QString serverId, QString userId, int minutes)
{
    if (currentUserId().isEmpty())
        co_return false;
    const bool ok
        = co_await run(m_api->timeoutMember(serverId, userId, minutes), QStringLiteral("Не удалось выдать тайм-аут"));
    if (ok)
        m_community->refreshServerMembers(serverId);
    co_return ok;
}

QCoro::Task<bool> ModerationActions::untimeoutMember(QString serverId, QString userId)
{
    if (currentUserId().isEmpty())
        co_return false;
    const bool ok = co_await run(m_api->untimeoutMember(serverId, userId), QStringLiteral("Не удалось снять тайм-аут"));
    if (ok)
        m_community->refreshServerMembers(serverId);
    co_return ok;
}

QCoro::Task<bool> ModerationActions::moveVoiceMember(QString serverId, QString userId, QString channelId)
{
    if (currentUserId().isEmpty())
        co_return false;
    co_return co_await run(
        m_api->moveVoiceMember(serverId, userId, channelId), QStringLiteral("Не удалось переместить участника"));
}

QCoro::Task<bool> ModerationActions::setMemberRole(QString serverId, QString userId, QString role)
{
    if (currentUserId().isEmpty())
        co_return false;
    const bool ok
        = co_await run(m_api->setMemberRole(serverId, userId, role), QStringLiteral("Не удалось изменить роль"));
    if (ok)
        m_community->refreshServerMembers(serverId);
    co_return ok;
}

QCoro::Task<bool> ModerationActions::createRole(QString serverId, QString name, QString color, QStringList permissions)
{
    if (currentUserId().isEmpty())
        co_return false;
    const QJsonObject role { { QStringLiteral("name"), name }, { QStringLiteral("color"), color },
        { QStringLiteral("permissions"), QJsonArray::fromStringList(permissions) } };
    // The guard is needed because refreshRolesAndMembers() is called on this object after a wait.
    // Unlike in banMember(), the refresh is awaited, so true comes back only after it has ended.
    QPointer<ModerationActions> self(this);
    const bool ok = co_await run(m_api->createRole(serverId, role), QStringLiteral("Не удалось создать роль"));
    if (ok && self)
        co_await refreshRolesAndMembers(serverId);
    co_return ok;
}

QCoro::Task<bool> ModerationActions::updateRole(QString serverId, QString roleId, QJsonObject fields)
{
    if (currentUserId().isEmpty())
        co_return false;
    QPointer<ModerationActions> self(this);
    const bool ok
        = co_await run(m_api->updateRole(serverId, roleId, fields), QStringLiteral("Не удалось изменить роль"));
    if (ok && self)
        co_await refreshRolesAndMembers(serverId);
    co_return ok;
}

QCoro::Task<bool> ModerationActions::deleteRole(QString serverId, QString roleId)
{
    if (currentUserId().isEmpty())
        co_return false;
    QPointer<ModerationActions> self(this);
    const bool ok = co_await run(m_api->deleteRole(serverId, roleId), QStringLiteral("Не удалось удалить роль"));
    if (ok && self)
        co_await refreshRolesAndMembers(serverId);
    co_return ok;
}

// An empty roleIds asks for the removal of all the member's custom roles. Only the members are
// refreshed, since the roles themselves stay as they were.
QCoro::Task<bool> ModerationActions::assignMemberRoles(QString serverId, QString userId, QStringList roleIds)
{
    if (currentUserId().isEmpty())
        co_return false;
    QPointer<ModerationActions> self(this);
    const bool ok = co_await run(
        m_api->setMemberRoles(serverId, userId, roleIds), QStringLiteral("Не удалось изменить роли участника"));
    if (ok && self)
        co_await m_community->refreshServerMembers(serverId);
    co_return ok;
}

QCoro::Task<bool> ModerationActions::updateMyAppearance(
    QString serverId, std::optional<QString> color, std::optional<QString> nick)
{
    const QString me = currentUserId();
    if (me.isEmpty())
        co_return false;
    // Trimmed before the cut, so outer spaces do not use up the limit: "  Ann  " becomes "Ann",
    // and 40 letters become the first 32. The store and the request both get this shortened nick.
    if (nick)
        nick = nick->trimmed().left(nickLimit);
    m_store->update(applyMemberAppearance, serverId, me, color, nick);
    QJsonObject appearance;
    // An unset optional leaves its key out, so a change of colour alone does not mention the nick.
    // An empty string counts as set and is sent.
    if (color)
        appearance.insert(QStringLiteral("color"), *color);
    if (nick)
        appearance.insert(QStringLiteral("nick"), *nick);
    QPointer<ModerationActions> self(this);
    const bool ok = co_await run(
        m_api->updateMemberAppearance(serverId, me, appearance), QStringLiteral("Не удалось сохранить оформление"));
    // The store already holds the look that was refused. run() also gives false after a change of
    // user, and then the reload is skipped because the store serves someone else.
    if (!ok && self && currentUserId() == me)
        m_community->refreshServerMembers(serverId);
    co_return ok;
}

QCoro::Task<std::optional<QJsonArray>> ModerationActions::loadMembers(QString serverId)
{
    co_return co_await load(m_api->getServerMembers(serverId), QStringLiteral("members"),
        QStringLiteral("Не удалось загрузить участников"));
}

QCoro::Task<std::optional<QJsonArray>> ModerationActions::loadBans(QString serverId)
{
    co_return co_await load(
        m_api->getServerBans(serverId), QStringLiteral("bans"), QStringLiteral("Не удалось загрузить список банов"));
}

QCoro::Task<std::optional<QJsonArray>> ModerationActions::loadLog(QString serverId)
{
    co_return co_await load(
        m_api->getServerLog(serverId), QStringLiteral("log"), QStringLiteral("Не удалось загрузить журнал"));
}

// Unlike refreshServerRoles(), this returns the list to the caller and does not write it to the
// store.
QCoro::Task<std::optional<QJsonArray>> ModerationActions::loadRoles(QString serverId)
{
    co_return co_await load(
        m_api->getServerRoles(serverId), QStringLiteral("roles"), QStringLiteral("Не удалось загрузить роли"));
}

} // namespace vemra::client
