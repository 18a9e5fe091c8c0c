/*
 * Edits a working copy of one channel's settings and writes it back through ServerActions. load()
 * fills the fields from the store, the dialog changes them, and save() starts run(), which takes
 * its own copy and sends it step by step. The store's records are not touched by editing, so
 * another load() drops unsaved changes. `actions` has to be set before load(), since both the
 * channel and the server's roles are reached through it.
 */
#include "community/channel_settings_model.h"

#include "state/app_store.h"
#include "state/detach.h"

namespace vemra::client {

namespace {

// Turns an unset role into "member", so that the field holds a value that roleChoices() offers.
QString orMember(const QString& role)
{
    return role.isEmpty() ? QStringLiteral("member") : role;
}

} // namespace

ChannelSettingsModel::ChannelSettingsModel(QObject* parent)
    : QObject(parent)
{ }

void ChannelSettingsModel::setActions(ServerActions* actions)
{
    if (m_actions == actions)
        return;
    m_actions = actions;
    Q_EMIT actionsChanged();
}

void ChannelSettingsModel::load(const QString& serverId, const QString& channelId)
{
    m_serverId = serverId;
    m_channelId = channelId;
    const ServerPtr server = m_actions ? findServer(m_actions->store()->state(), serverId) : ServerPtr();
    // `channel` points into the record that `server` holds, so it is copied while that is in
    // scope. An unknown server or channel gives a default record, which replaces whatever an
    // earlier load left in the fields.
    const ChannelRecord* channel = server ? server->findChannel(channelId) : nullptr;
    const ChannelRecord record = channel ? *channel : ChannelRecord {};
    m_type = record.type;
    m_oldName = record.name;
    m_name = record.name;
    m_description = record.description;
    m_mainRole = orMember(record.type == QLatin1String("voice") ? record.speakRole : record.writeRole);
    m_createPostsRole = orMember(record.createPostsRole);
    m_slowmode = record.slowmode;
    // Skipping empty parts makes an empty text an empty list instead of a list with one empty id.
    m_allowedRoles = record.allowedRoles.split(QLatin1Char(','), Qt::SkipEmptyParts);
    // The role choices and the channel type are notified by `loaded`, so they are renewed before
    // the values that are picked from them.
    Q_EMIT loaded();
    Q_EMIT fieldsChanged();
}

QVariantList ChannelSettingsModel::serverRoles() const
{
    QVariantList out;
    if (!m_actions)
        return out;
    const auto roles = m_actions->store()->state().serverRoles->value(m_serverId);
    if (!roles)
        return out;
    for (const RoleRecord& role : *roles) {
        out.append(QVariantMap { { QStringLiteral("roleId"), role.id }, { QStringLiteral("name"), role.name },
            { QStringLiteral("color"), role.color } });
    }
    return out;
}

// A server role's value is its id behind "role:", which keeps it apart from the three rank names:
// id "42" becomes "role:42". serverRoles() itself lists the bare ids.
QVariantList ChannelSettingsModel::roleChoices() const
{
    QVariantList out {
        QVariantMap { { QStringLiteral("value"), QStringLiteral("member") },
            { QStringLiteral("label"), QStringLiteral("Все участники") },
            { QStringLiteral("description"), QStringLiteral("Любой участник сервера") } },
        QVariantMap { { QStringLiteral("value"), QStringLiteral("moderator") },
            { QStringLiteral("label"), QStringLiteral("Модераторы и владелец") },
            { QStringLiteral("description"), QStringLiteral("Только модераторы и владелец") } },
        QVariantMap { { QStringLiteral("value"), QStringLiteral("owner") },
            { QStringLiteral("label"), QStringLiteral("Только владелец") },
            { QStringLiteral("description"), QStringLiteral("Только владелец сервера") } },
    };
    for (const QVariant& role : serverRoles()) {
        const QVariantMap map = role.toMap();
        out.append(QVariantMap { { QStringLiteral("value"), QStringLiteral("role:") + map.value(QStringLiteral("roleId")).toString() },
            { QStringLiteral("label"), map.value(QStringLiteral("name")) },
            { QStringLiteral("description"), QStringLiteral("Только эта роль (и выше по иерархии)") } });
    }
    return out;
}

QVariantList ChannelSettingsModel::slowmodeChoices() const
{
    static const std::pair<int, const char16_t*> choices[]
        = { { 0, u"Выключен" }, { 5, u"5 секунд" }, { 10, u"10 секунд" }, { 30, u"30 секунд" }, { 60, u"1 минута" },
              { 300, u"5 минут" }, { 600, u"10 минут" }, { 3600, u"1 час" } };
    QVariantList out;
    for (const auto& [seconds, label] : choices) {
        out.append(QVariantMap {
            { QStringLiteral("seconds"), seconds }, { QStringLiteral("label"), QString::fromUtf16(label) } });
    }
    return out;
}

// A role that is switched off and on again moves to the end: "a,b" without "a" is "b", then "b,a".
void ChannelSettingsModel::toggleAllowedRole(const QString& roleId)
{
    if (m_allowedRoles.contains(roleId))
        m_allowedRoles.removeAll(roleId);
    else
        m_allowedRoles << roleId;
    Q_EMIT fieldsChanged();
}

// For a voice channel with mainRole "moderator" and no stored write role, this gives speak_role
// "moderator" and write_role "member". Other types put mainRole in write_role. The stored value is
// read from the store at the time of the call, not at load().
QJsonObject ChannelSettingsModel::permissionFields() const
{
    // The requirement that does not apply to the type keeps the channel's own value.
    const ServerPtr server = m_actions ? findServer(m_actions->store()->state(), m_serverId) : ServerPtr();
    const ChannelRecord* channel = server ? server->findChannel(m_channelId) : nullptr;
    const bool voice = m_type == QLatin1String("voice");
    QJsonObject fields {
        { QStringLiteral("write_role"), voice ? orMember(channel ? channel->writeRole : QString()) : m_mainRole },
        { QStringLiteral("speak_role"), voice ? m_mainRole : orMember(channel ? channel->speakRole : QString()) },
        { QStringLiteral("allowed_roles"), m_allowedRoles.join(QLatin1Char(',')) },
    };
    if (m_type == QLatin1String("forum")) {
        fields.insert(QStringLiteral("description"), m_description.trimmed());
        fields.insert(QStringLiteral("create_posts_role"), m_createPostsRole);
    }
    return fields;
}

void ChannelSettingsModel::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void ChannelSettingsModel::save()
{
    if (!m_actions || m_busy || m_name.trimmed().isEmpty())
        return;
    // Set before run() starts, so that a second save() during the requests is turned away.
    setBusy(true);
    detach(run());
}

// Copies every value before the first wait, so that edits made while the requests run do not mix
// into them. The task is detached and can outlast the model, so both pointers are checked again
// after each wait. Steps that succeeded are not undone when a later one fails.
QCoro::Task<void> ChannelSettingsModel::run()
{
    QPointer<ChannelSettingsModel> self(this);
    QPointer<ServerActions> actions(m_actions);
    const QString serverId = m_serverId;
    const QString channelId = m_channelId;
    const QString trimmed = m_name.trimmed();
    const QJsonObject fields = permissionFields();
    const int slowmode = m_slowmode;
    const QString name = trimmed.isEmpty() ? m_oldName : trimmed;
    bool ok = co_await actions->renameChannel(serverId, channelId, name);
    if (ok && self && actions)
        ok = co_await actions->updateChannelPerms(serverId, channelId, fields);
    if (ok && self && actions)
        ok = co_await actions->setChannelSlowmode(serverId, channelId, slowmode);
    if (!self || !actions)
        co_return;
    // Cleared on failure too, so that the user can try again.
    setBusy(false);
    if (!ok)
        co_return;
    actions->store()->pushToast(QStringLiteral("Настройки канала сохранены"), QStringLiteral("success"));
    Q_EMIT saved();
}

} // namespace vemra::client
