/*
 * Holds an editable copy of one server's settings and hands it to ServerActions as a single edit.
 * load() fills the copy, the panel and the pattern methods change it, and canSave() compares it
 * with the record the store holds at that moment, not with the one first loaded. save() starts the
 * request without waiting for its result. The actions must be set before load(), since without
 * them no record is found and the fields come out blank.
 */
#include "community/server_settings_model.h"

#include "community/wallpaper.h"
#include "state/app_store.h"
#include "state/detach.h"

namespace vemra::client {

ServerSettingsModel::ServerSettingsModel(QObject* parent)
    : QObject(parent)
{ }

void ServerSettingsModel::setActions(ServerActions* actions)
{
    if (m_actions == actions)
        return;
    m_actions = actions;
    Q_EMIT actionsChanged();
}

ServerPtr ServerSettingsModel::server() const
{
    return m_actions ? findServer(m_actions->store()->state(), m_serverId) : ServerPtr();
}

bool ServerSettingsModel::isOwner() const
{
    return m_actions && m_actions->ownsServer(m_serverId);
}

QString ServerSettingsModel::myRoleName() const
{
    const ServerPtr record = server();
    return record && record->myRole == QLatin1String("moderator") ? QStringLiteral("модератор")
                                                                  : QStringLiteral("участник");
}

void ServerSettingsModel::load(const QString& serverId)
{
    // server() looks the record up by m_serverId, so the id has to be set first.
    m_serverId = serverId;
    const ServerPtr record = server();
    m_name = record ? record->name : QString();
    m_icon = record ? record->icon : QString();
    m_banner = record ? record->banner : QString();
    m_description = record ? record->description : QString();
    m_isPublic = record && record->isPublic;
    m_wallpaper = record ? record->wallpaper : QString();
    Q_EMIT loaded();
    Q_EMIT fieldsChanged();
}

bool ServerSettingsModel::canSave() const
{
    const ServerPtr record = server();
    if (!record || m_name.trimmed().isEmpty())
        return false;
    // Name and description are compared trimmed, as save() sends them: with a record named
    // "Alpha", typing "Alpha " leaves nothing to save.
    return m_name.trimmed() != record->name || m_icon != record->icon || m_banner != record->banner
        || m_description.trimmed() != record->description || m_isPublic != record->isPublic
        || m_wallpaper != record->wallpaper;
}

void ServerSettingsModel::save()
{
    // A true canSave() means a record was found, which takes a set m_actions, so the pointer is
    // not tested again below.
    if (!canSave())
        return;
    ServerEdit edit;
    edit.name = m_name.trimmed();
    edit.icon = m_icon;
    edit.banner = m_banner;
    edit.description = m_description.trimmed().left(descriptionLimit);
    edit.isPublic = m_isPublic;
    edit.wallpaper = m_wallpaper;
    // The lambda captures nothing and gets its values as parameters: a coroutine keeps its
    // parameters in its own frame, while captures would die with the temporary lambda at the first
    // suspension.
    detach([](ServerActions* actions, QString id, ServerEdit e) -> QCoro::Task<void> {
        co_await actions->renameServer(id, e);
    }(m_actions, m_serverId, edit));
    Q_EMIT saved();
}

QStringList ServerSettingsModel::currentEmojis() const
{
    return editorEmojis(m_wallpaper);
}

QVariantList ServerSettingsModel::presets() const
{
    QVariantList out;
    for (const WallpaperPreset& preset : wallpaperPresets()) {
        out.append(QVariantMap { { QStringLiteral("name"), preset.name },
            { QStringLiteral("shown"), preset.emojis.mid(0, 3).join(QLatin1Char(' ')) },
            { QStringLiteral("active"), wallpaperIsPreset(m_wallpaper, preset) } });
    }
    return out;
}

QStringList ServerSettingsModel::palette() const
{
    return wallpaperPalette();
}

void ServerSettingsModel::toggleEmoji(const QString& emoji)
{
    // On an empty pattern the click works on the default set shown, so clicking 🎮 stores ⚡ 💜.
    // Removing the last emoji empties the text, and the default set shows again.
    m_wallpaper = toggleWallpaperEmoji(m_wallpaper, emoji);
    Q_EMIT fieldsChanged();
}

void ServerSettingsModel::applyPreset(int index)
{
    if (index < 0 || index >= static_cast<int>(wallpaperPresets().size()))
        return;
    m_wallpaper = presetWallpaper(wallpaperPresets()[static_cast<std::size_t>(index)]);
    Q_EMIT fieldsChanged();
}

void ServerSettingsModel::resetPattern()
{
    m_wallpaper.clear();
    Q_EMIT fieldsChanged();
}

} // namespace vemra::client
