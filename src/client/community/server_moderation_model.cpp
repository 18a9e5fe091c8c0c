/*
 * Backs the moderation pages of a server's settings: members, bans, log and roles. open() chooses
 * the server, loadTab() fetches one page into a local list, and the QVariantList getters turn
 * those lists into translated rows each time they are read. The user's own role and rights come
 * from the store's current state instead. Changes go through runAction(), which holds the busy
 * flag while the service answers; on success the local list is patched or the roles are loaded
 * again. Each coroutine checks after waiting that the model still exists, and the loaders also
 * that the same server is open.
 */
#include "community/server_moderation_model.h"

#include "community/permissions.h"
#include "i18n/plural.h"
#include "i18n/time_format.h"
#include "i18n/translate.h"

#include <QDateTime>
#include <QJsonArray>

namespace vemra::client {

namespace {

QString joinedDate(const QString& language, qint64 at)
{
    // A join time of zero or less counts as unknown and shows a dash instead of a date around
    // 1970.
    if (at <= 0)
        return QStringLiteral("—");
    return i18n::localeFor(language).toString(QDateTime::fromMSecsSinceEpoch(at), QStringLiteral("d MMM yyyy, HH:mm"));
}

QString baseRoleLabel(const QString& role)
{
    if (role == permissions::ownerRole)
        return QStringLiteral("Владелец");
    if (role == permissions::moderatorRole)
        return QStringLiteral("Модератор");
    // Any other role, an unknown one included, is labelled as a plain member.
    return QStringLiteral("Участник");
}

} // namespace

ServerModerationModel::ServerModerationModel(QObject* parent)
    : QObject(parent)
    , m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{ }

void ServerModerationModel::setActions(ModerationActions* actions)
{
    if (actions == m_actions)
        return;
    m_actions = actions;
    Q_EMIT actionsChanged();
}

QString ServerModerationModel::language() const
{
    // Russian is the fallback, as the phrases in the code are themselves Russian.
    return m_actions ? m_actions->store()->state().language : QStringLiteral("ru");
}

QString ServerModerationModel::myId() const
{
    if (!m_actions)
        return {};
    const auto& user = m_actions->store()->state().currentUser;
    return user ? user->id : QString();
}

QString ServerModerationModel::myBaseRole() const
{
    const ServerPtr server = m_actions ? findServer(m_actions->store()->state(), m_serverId) : nullptr;
    // With no actions or an unknown server the user counts as a plain member, so isOwner() is
    // false until the record is there.
    return server ? permissions::baseRole(*server, myId()) : permissions::memberRole;
}

QStringList ServerModerationModel::myPermissions() const
{
    const ServerPtr server = m_actions ? findServer(m_actions->store()->state(), m_serverId) : nullptr;
    return server ? server->myPermissions : QStringList();
}

std::optional<int> ServerModerationModel::myTopPosition() const
{
    // The user's own roles are read from the loaded member list, not from the store. Until that
    // list holds the user the position is nullopt, one reason why loadRoles() fetches the members
    // as well.
    const MemberRecord* me = member(myId());
    return me ? permissions::topPosition(*me, makeList(m_roles)) : std::nullopt;
}

QStringList ServerModerationModel::tabs() const
{
    return permissions::settingsTabs(myBaseRole(), myPermissions());
}

bool ServerModerationModel::isOwner() const
{
    return myBaseRole() == permissions::ownerRole;
}

// The pointer leads into m_members and is invalid once the list is reloaded or a member is erased.
// Don't keep it across a wait; look the member up again by id.
MemberRecord* ServerModerationModel::member(const QString& userId)
{
    for (MemberRecord& m : m_members) {
        if (m.id == userId)
            return &m;
    }
    return nullptr;
}

const MemberRecord* ServerModerationModel::member(const QString& userId) const
{
    // Casting const away is sound here because the other overload only searches, and the result
    // becomes const again on return.
    return const_cast<ServerModerationModel*>(this)->member(userId);
}

QVariantList ServerModerationModel::members() const
{
    QVariantList out;
    const QString lang = language();
    const QString mine = myBaseRole();
    const QStringList rights = myPermissions();
    const QString me = myId();
    // Read once, so that all rows are judged at the same moment.
    const qint64 now = m_clock();
    for (const MemberRecord& m : m_members) {
        QVariantList roles;
        for (const MemberRole& role : m.roles)
            roles << QVariantMap { { QStringLiteral("name"), role.name },
                { QStringLiteral("color"), role.color.isEmpty() ? QStringLiteral("#8b8b8b") : role.color } };
        // What the buttons may do depends on both sides: the user's role and rights, the row's
        // base role, and whether the row is the user. kick() asks the same function again before
        // it acts.
        const permissions::MemberActions may = permissions::memberTabActions(mine, rights, m.role, m.id == me);
        const auto tr = [&lang](const QString& text) { return i18n::translatePhrase(lang, text); };
        // A timeout counts while its end lies strictly after `now`, so a timeoutUntil of 0 means
        // none.
        out << QVariantMap { { QStringLiteral("userId"), m.id }, { QStringLiteral("nickname"), m.name },
            { QStringLiteral("avatar"), m.avatar }, { QStringLiteral("avatarFrame"), m.avatarFrame },
            { QStringLiteral("self"), m.id == me }, { QStringLiteral("timedOut"), m.timeoutUntil > now },
            { QStringLiteral("baseRole"), m.role }, { QStringLiteral("baseRoleLabel"), baseRoleLabel(m.role) },
            { QStringLiteral("roles"), roles },
            { QStringLiteral("joined"),
                tr(QStringLiteral("Вступил")) + QStringLiteral(": ") + joinedDate(lang, m.joinedAt)
                    + QStringLiteral(" · ") + tr(permissions::joinMethodText(m.joinMethod)) },
            { QStringLiteral("appoint"), may.appoint }, { QStringLiteral("timeout"), may.timeout },
            { QStringLiteral("kick"), may.kick } };
    }
    return out;
}

QVariantList ServerModerationModel::bans() const
{
    QVariantList out;
    const QString lang = language();
    const auto tr = [&lang](const QString& text) { return i18n::translatePhrase(lang, text); };
    for (const QJsonObject& ban : m_bans) {
        const QString reason = ban.value(QLatin1String("reason")).toString();
        // JSON numbers are read as doubles, which hold whole numbers exactly up to 2^53; times in
        // milliseconds, about 1.7e12, lie far below that. A missing value reads as 0 and so
        // becomes a permanent ban.
        const qint64 expires = static_cast<qint64>(ban.value(QLatin1String("expires_at")).toDouble());
        QString line;
        // The separator belongs to the reason, so a ban without one shows just its term. With the
        // reason "спам" and no expiry the Russian line is "Причина: спам · навсегда".
        if (!reason.isEmpty())
            line = tr(QStringLiteral("Причина:")) + QLatin1Char(' ') + reason + QStringLiteral(" · ");
        line += expires > 0 ? tr(QStringLiteral("до")) + QLatin1Char(' ')
                + i18n::formatDateTime(lang, QDateTime::fromMSecsSinceEpoch(expires))
                            : tr(QStringLiteral("навсегда"));
        out << QVariantMap { { QStringLiteral("userId"), ban.value(QLatin1String("user_id")).toString() },
            { QStringLiteral("nickname"), ban.value(QLatin1String("nickname")).toString() },
            { QStringLiteral("avatar"), ban.value(QLatin1String("avatar")).toString() },
            { QStringLiteral("line"), line } };
    }
    return out;
}

QVariantList ServerModerationModel::log() const
{
    QVariantList out;
    const QString lang = language();
    for (const QJsonObject& entry : m_log) {
        const QString detail = entry.value(QLatin1String("detail")).toString();
        out << QVariantMap { { QStringLiteral("id"), entry.value(QLatin1String("id")).toString() },
            { QStringLiteral("actor"), entry.value(QLatin1String("actor_name")).toString() },
            { QStringLiteral("action"),
                i18n::translatePhrase(
                    lang, permissions::logActionText(entry.value(QLatin1String("action")).toString())) },
            { QStringLiteral("target"), entry.value(QLatin1String("target_name")).toString() },
            { QStringLiteral("detail"), detail.isEmpty() ? QString() : permissions::logDetailText(lang, detail) },
            { QStringLiteral("when"),
                i18n::formatDateTime(lang,
                    QDateTime::fromMSecsSinceEpoch(
                        static_cast<qint64>(entry.value(QLatin1String("created_at")).toDouble()))) } };
    }
    return out;
}

QVariantList ServerModerationModel::roles() const
{
    QVariantList out;
    const bool owner = isOwner();
    const std::optional<int> top = myTopPosition();
    const QString lang = language();
    for (size_t i = 0; i < m_roles.size(); ++i) {
        const RoleRecord& role = m_roles[i];
        int holders = 0;
        // any_of adds 1 for a member who holds the role and 0 otherwise. The count comes from
        // m_members, so it is 0 for each role until the members are loaded, and a change of
        // members has to signal the roles too.
        for (const MemberRecord& m : m_members) {
            holders += std::any_of(
                m.roles.cbegin(), m.roles.cend(), [&role](const MemberRole& held) { return held.id == role.id; });
        }
        out << QVariantMap { { QStringLiteral("id"), role.id }, { QStringLiteral("name"), role.name },
            { QStringLiteral("color"), role.color.isEmpty() ? QStringLiteral("#8b8b8b") : role.color },
            { QStringLiteral("position"), role.position }, { QStringLiteral("permissions"), role.permissions },
            { QStringLiteral("members"), i18n::formatCount(lang, i18n::Counted::Members, holders) },
            { QStringLiteral("manageable"), permissions::mayManageRole(owner, top, role.position) },
            { QStringLiteral("first"), i == 0 }, { QStringLiteral("last"), i + 1 == m_roles.size() } };
    }
    return out;
}

QVariantList ServerModerationModel::permissionKeys() const
{
    QVariantList out;
    // The namespace is needed: inside this method the bare name would find the method itself.
    for (const permissions::PermissionKey& key : permissions::permissionKeys())
        out << QVariantMap { { QStringLiteral("key"), key.key }, { QStringLiteral("label"), key.label } };
    return out;
}

void ServerModerationModel::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void ServerModerationModel::setLoading(const QString& tab)
{
    // An empty name means that nothing is loading.
    if (tab == m_loading)
        return;
    m_loading = tab;
    Q_EMIT loadingChanged();
}

void ServerModerationModel::open(const QString& serverId)
{
    // Opening the same server again keeps its lists on show until a new load replaces them. For
    // another server the id is set before the signals, so handlers that read the getters already
    // get the new server's rights together with empty lists.
    if (serverId != m_serverId) {
        m_serverId = serverId;
        m_members.clear();
        m_bans.clear();
        m_log.clear();
        m_roles.clear();
        Q_EMIT membersChanged();
        Q_EMIT bansChanged();
        Q_EMIT logChanged();
        Q_EMIT rolesChanged();
    }
    Q_EMIT opened();
}

void ServerModerationModel::loadTab(const QString& tab)
{
    if (!m_actions || m_serverId.isEmpty())
        return;
    // The loaders' tasks are dropped on purpose: a QCoro task starts when called and runs on
    // without its handle. An unknown tab name does nothing.
    if (tab == QLatin1String("members"))
        loadMembers();
    else if (tab == QLatin1String("bans"))
        loadBans();
    else if (tab == QLatin1String("log"))
        loadLog();
    else if (tab == QLatin1String("roles"))
        loadRoles();
}

QCoro::Task<void> ServerModerationModel::loadMembers()
{
    QPointer<ServerModerationModel> self(this);
    // Remembers which server was asked for. If open() switches to another one during the wait, the
    // late answer is thrown away and can't fill the new server's page.
    const QString server = m_serverId;
    setLoading(QStringLiteral("members"));
    const auto list = co_await m_actions->loadMembers(server);
    // `self` is tested first because m_serverId belongs to the model and can't be read once it is
    // gone.
    if (!self || server != m_serverId)
        co_return;
    setLoading({});
    // A failed load leaves the former list in place; it is cleared only when there is a new one to
    // put in.
    if (!list)
        co_return;
    m_members.clear();
    for (const QJsonValue& item : *list)
        m_members.push_back(MemberRecord::fromWire(item.toObject()));
    Q_EMIT membersChanged();
    Q_EMIT rolesChanged(); // the holder counts
}

QCoro::Task<void> ServerModerationModel::loadBans()
{
    QPointer<ServerModerationModel> self(this);
    const QString server = m_serverId;
    setLoading(QStringLiteral("bans"));
    const auto list = co_await m_actions->loadBans(server);
    if (!self || server != m_serverId)
        co_return;
    setLoading({});
    if (!list)
        co_return;
    // The bans stay as raw JSON. bans(), unban() and unbanQuestion() read their fields by key, so
    // the keys must agree in all three.
    m_bans.clear();
    for (const QJsonValue& item : *list)
        m_bans.push_back(item.toObject());
    Q_EMIT bansChanged();
}

QCoro::Task<void> ServerModerationModel::loadLog()
{
    QPointer<ServerModerationModel> self(this);
    const QString server = m_serverId;
    setLoading(QStringLiteral("log"));
    const auto list = co_await m_actions->loadLog(server);
    if (!self || server != m_serverId)
        co_return;
    setLoading({});
    if (!list)
        co_return;
    m_log.clear();
    for (const QJsonValue& item : *list)
        m_log.push_back(item.toObject());
    Q_EMIT logChanged();
}

QCoro::Task<void> ServerModerationModel::loadRoles()
{
    QPointer<ServerModerationModel> self(this);
    const QString server = m_serverId;
    setLoading(QStringLiteral("roles"));
    // Both requests are started before either is awaited, so they run side by side. The members
    // are needed for the holder counts and for the user's own top position, which decides what is
    // manageable.
    QCoro::Task<std::optional<QJsonArray>> rolesCall = m_actions->loadRoles(server);
    QCoro::Task<void> membersCall = loadMembers();
    const auto list = co_await std::move(rolesCall);
    co_await std::move(membersCall);
    // One check after both waits is enough, since nothing between them touches the model;
    // loadMembers() does its own checks.
    if (!self || server != m_serverId)
        co_return;
    setLoading({});
    if (!list)
        co_return;
    m_roles.clear();
    for (const QJsonValue& item : *list)
        m_roles.push_back(RoleRecord::fromWire(item.toObject()));
    Q_EMIT rolesChanged();
}

// The task passed in is already under way, because QCoro tasks start when created. Callers must
// therefore test m_busy before they build it; testing here would be too late to hold back the
// request.
QCoro::Task<void> ServerModerationModel::runAction(QCoro::Task<bool> action, std::function<void()> onSuccess)
{
    QPointer<ServerModerationModel> self(this);
    setBusy(true);
    const bool ok = co_await std::move(action);
    if (!self)
        co_return;
    // Cleared before onSuccess, so that the callback's signals find the model ready for the next
    // action. A failed action just ends the busy state, and the lists stay as they were.
    setBusy(false);
    if (ok && onSuccess)
        onSuccess();
}

void ServerModerationModel::toggleModerator(const QString& userId)
{
    const MemberRecord* target = member(userId);
    if (m_busy || !m_actions || !target || !isOwner())
        return;
    // Switches between two roles: a moderator becomes a member, and anyone else a moderator.
    const QString role
        = target->role == permissions::moderatorRole ? permissions::memberRole : permissions::moderatorRole;
    runAction(m_actions->setMemberRole(m_serverId, userId, role), [this, userId, role] {
        // Looked up again because `target` may be stale by now: a reload during the wait replaces
        // the list, and the member may no longer be in it.
        if (MemberRecord* m = member(userId)) {
            m->role = role;
            Q_EMIT membersChanged();
        }
    });
}

void ServerModerationModel::toggleTimeout(const QString& userId)
{
    const MemberRecord* target = member(userId);
    if (m_busy || !m_actions || !target)
        return;
    // Copied now for the toast, which is shown after the wait, when `target` may no longer be
    // valid.
    const QString name = target->name;
    const QString lang = language();
    if (target->timeoutUntil > m_clock()) {
        runAction(m_actions->untimeoutMember(m_serverId, userId), [this, userId, name, lang] {
            if (MemberRecord* m = member(userId))
                m->timeoutUntil = 0;
            Q_EMIT membersChanged();
            m_actions->store()->pushToast(
                i18n::translatePhrase(lang, QStringLiteral("Тайм-аут снят с")) + QLatin1Char(' ') + name,
                QStringLiteral("success"));
        });
    } else {
        runAction(m_actions->timeoutMember(m_serverId, userId, timeoutMinutes), [this, userId, name, lang] {
            if (MemberRecord* m = member(userId))
                m->timeoutUntil = m_clock() + timeoutMinutes * 60000;
            Q_EMIT membersChanged();
            m_actions->store()->pushToast(name + QLatin1Char(' ')
                    + i18n::translatePhrase(lang, QStringLiteral("в тайм-ауте на")) + QLatin1Char(' ')
                    + QString::number(timeoutMinutes) + QLatin1Char(' ')
                    + i18n::translatePhrase(lang, QStringLiteral("мин.")),
                QStringLiteral("success"));
        });
    }
}

QString ServerModerationModel::kickQuestion(const QString& userId) const
{
    const MemberRecord* target = member(userId);
    const QString lang = language();
    // An id that isn't in the list leaves the name blank; the question is still formed.
    return i18n::translatePhrase(lang, QStringLiteral("Выгнать")) + QLatin1Char(' ')
        + (target ? target->name : QString()) + QLatin1Char(' ')
        + i18n::translatePhrase(lang, QStringLiteral("с сервера")) + QLatin1Char('?');
}

void ServerModerationModel::kick(const QString& userId)
{
    const MemberRecord* target = member(userId);
    if (m_busy || !m_actions || !target)
        return;
    // Only for those the button is offered to.
    if (!permissions::memberTabActions(myBaseRole(), myPermissions(), target->role, userId == myId()).kick)
        return;
    runAction(m_actions->kickMember(m_serverId, userId), [this, userId] {
        // The row is removed locally once the service has agreed, without fetching the members
        // again.
        std::erase_if(m_members, [&userId](const MemberRecord& m) { return m.id == userId; });
        Q_EMIT membersChanged();
    });
}

QString ServerModerationModel::unbanQuestion(const QString& userId) const
{
    QString name;
    for (const QJsonObject& ban : m_bans) {
        if (ban.value(QLatin1String("user_id")).toString() == userId)
            name = ban.value(QLatin1String("nickname")).toString();
    }
    return i18n::translatePhrase(language(), QStringLiteral("Разбанить")) + QLatin1Char(' ') + name + QLatin1Char('?');
}

void ServerModerationModel::unban(const QString& userId)
{
    if (m_busy || !m_actions)
        return;
    // The nickname is taken before the request because the callback erases the ban before it shows
    // the toast.
    QString name;
    for (const QJsonObject& ban : m_bans) {
        if (ban.value(QLatin1String("user_id")).toString() == userId)
            name = ban.value(QLatin1String("nickname")).toString();
    }
    runAction(m_actions->unbanMember(m_serverId, userId), [this, userId, name] {
        std::erase_if(
            m_bans, [&userId](const QJsonObject& b) { return b.value(QLatin1String("user_id")).toString() == userId; });
        Q_EMIT bansChanged();
        m_actions->store()->pushToast(
            name + QLatin1Char(' ') + i18n::translatePhrase(language(), QStringLiteral("разбанен(а)")),
            QStringLiteral("success"));
    });
}

void ServerModerationModel::createRole(const QString& name, const QString& color, const QStringList& permissions)
{
    // A new role needs a name, so a blank one sends nothing. updateRole() differs: it puts "Роль"
    // in place of a blank name.
    if (m_busy || !m_actions || name.trimmed().isEmpty())
        return;
    runAction(m_actions->createRole(m_serverId, name.trimmed(), color, permissions), [this] {
        // Signalled before the reload, so the editor needn't wait for it. The new role appears
        // when loadRoles() brings the service's list, with its id and position.
        Q_EMIT roleSaved();
        loadRoles();
    });
}

void ServerModerationModel::updateRole(
    const QString& roleId, const QString& name, const QString& color, const QStringList& permissions)
{
    if (m_busy || !m_actions)
        return;
    const QString trimmed = name.trimmed();
    // All three fields are sent each time, so the caller must pass the current colour and
    // permissions even when only the name changes.
    const QJsonObject fields { { QStringLiteral("name"), trimmed.isEmpty() ? QStringLiteral("Роль") : trimmed },
        { QStringLiteral("color"), color },
        { QStringLiteral("permissions"), QJsonArray::fromStringList(permissions) } };
    runAction(m_actions->updateRole(m_serverId, roleId, fields), [this] {
        Q_EMIT roleSaved();
        loadRoles();
    });
}

void ServerModerationModel::moveRole(const QString& roleId, int step)
{
    if (m_busy || !m_actions)
        return;
    for (size_t i = 0; i < m_roles.size(); ++i) {
        if (m_roles[i].id != roleId)
            continue;
        // Only the sign of `step` counts, and 0 moves down. For the first role i - 1 wraps round
        // to a huge number, so the check below must come before `other` is used as an index.
        const size_t other = step < 0 ? i - 1 : i + 1;
        if ((step < 0 && i == 0) || other >= m_roles.size())
            return;
        // Taking the neighbour's place: the service shifts the roles between.
        const QJsonObject fields { { QStringLiteral("position"), m_roles[other].position } };
        runAction(m_actions->updateRole(m_serverId, roleId, fields), [this] { loadRoles(); });
        return;
    }
}

QString ServerModerationModel::deleteQuestion(const QString& roleId) const
{
    QString name;
    for (const RoleRecord& role : m_roles) {
        if (role.id == roleId)
            name = role.name;
    }
    const QString lang = language();
    // In Russian, a role named "Бот" gives "Удалить роль «Бот»? Она будет снята со всех
    // участников."
    return i18n::translatePhrase(lang, QStringLiteral("Удалить роль")) + QStringLiteral(" «") + name
        + QStringLiteral("»? ") + i18n::translatePhrase(lang, QStringLiteral("Она будет снята со всех участников"))
        + QLatin1Char('.');
}

void ServerModerationModel::deleteRole(const QString& roleId)
{
    if (m_busy || !m_actions)
        return;
    // loadRoles() also fetches the members again, so their rows stop showing the deleted role.
    runAction(m_actions->deleteRole(m_serverId, roleId), [this] { loadRoles(); });
}

} // namespace vemra::client
