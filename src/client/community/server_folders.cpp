/*
 * Keeps the user's server folders as a list inside AppState and returns a new state for each edit.
 * Edits within a folder go through changeFolders, which compares each folder with its former
 * value; adding and deleting rebuild the list directly. Folders are found by id alone, and the
 * rule that a server sits in one folder is kept by moveServerToFolder.
 */
#include "community/server_folders.h"

#include "state/list_ops.h"

namespace vemra::client {

namespace {

// `change` is run on a copy of each folder, so it must pick its target by id itself. Folders it
// leaves equal count as untouched.
template <class Change> AppState changeFolders(const AppState& state, Change change)
{
    const List<ServerFolder> folders = slice::mapIf(state.serverFolders, [&](ServerFolder folder) {
        const ServerFolder before = folder;
        change(folder);
        return folder == before ? std::nullopt : std::optional(std::move(folder));
    });
    if (folders == state.serverFolders)
        return state;
    AppState next = state;
    next.serverFolders = folders;
    return next;
}

} // namespace

QString newFolderId(qint64 nowMs, QRandomGenerator& random)
{
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    QString suffix;
    // bounded(36) yields 0 to 35, one index for each character in `digits`; the two must change
    // together. The result looks like "folder_1700000000000_k3x9a".
    for (int i = 0; i < 5; ++i)
        suffix += QLatin1Char(digits[random.bounded(36)]);
    return QStringLiteral("folder_") + QString::number(nowMs) + QLatin1Char('_') + suffix;
}

QString folderNameOrDefault(const QString& typed)
{
    const QString name = typed.trimmed();
    return name.isEmpty() ? QStringLiteral("Новая папка") : name;
}

AppState addFolder(const AppState& state, const QString& folderId, const QString& name)
{
    // The id isn't checked against the present folders. It must be new, because the other edits
    // act on each folder with a matching id.
    std::vector<ServerFolder> folders = *state.serverFolders;
    ServerFolder folder;
    folder.id = folderId;
    folder.name = folderNameOrDefault(name);
    folders.push_back(std::move(folder));
    AppState next = state;
    next.serverFolders = makeList(std::move(folders));
    return next;
}

AppState renameFolder(const AppState& state, const QString& folderId, const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return state;
    return changeFolders(state, [&](ServerFolder& folder) {
        if (folder.id == folderId)
            folder.name = trimmed;
    });
}

AppState deleteFolder(const AppState& state, const QString& folderId)
{
    std::vector<ServerFolder> kept;
    for (const ServerFolder& folder : *state.serverFolders) {
        if (folder.id != folderId)
            kept.push_back(folder);
    }
    if (kept.size() == state.serverFolders->size())
        return state;
    AppState next = state;
    next.serverFolders = kept.empty() ? emptyList<ServerFolder>() : makeList(std::move(kept));
    return next;
}

AppState toggleFolderCollapsed(const AppState& state, const QString& folderId)
{
    return changeFolders(state, [&](ServerFolder& folder) {
        if (folder.id == folderId)
            folder.collapsed = !folder.collapsed;
    });
}

AppState moveServerToFolder(const AppState& state, const QString& serverId, const QString& folderId)
{
    return changeFolders(state, [&](ServerFolder& folder) {
        if (folder.id == folderId) {
            // A server already here keeps its place. Moving s1 from A [s1, s2] to B [s3] gives A
            // [s2] and B [s3, s1].
            if (!folder.serverIds.contains(serverId))
                folder.serverIds.append(serverId);
        } else {
            folder.serverIds.removeAll(serverId);
        }
    });
}

AppState chooseFolderForServer(const AppState& state, const QString& serverId, const QString& folderId)
{
    // Choosing the current folder again passes an empty id, which matches no real folder, so the
    // server is only taken out.
    return moveServerToFolder(state, serverId, folderOf(state, serverId) == folderId ? QString() : folderId);
}

QString folderOf(const AppState& state, const QString& serverId)
{
    for (const ServerFolder& folder : *state.serverFolders) {
        if (folder.serverIds.contains(serverId))
            return folder.id;
    }
    return {};
}

} // namespace vemra::client
