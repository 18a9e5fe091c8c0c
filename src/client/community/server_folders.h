#pragma once

// The rail's folders: kept on this machine only, never sent to the service. Pure transitions; each
// returns the input state when nothing changes. Pruning (dropping servers that are gone) is the
// store's own, run after every refresh of the server list.

#include "state/app_state.h"

#include <QRandomGenerator>

namespace vemra::client {

// "folder_" + the local time in ms + "_" + five random base-36 characters.
QString newFolderId(qint64 nowMs, QRandomGenerator& random);
// A folder's name as typed: trimmed, "Новая папка" when nothing is left.
QString folderNameOrDefault(const QString& typed);

// Appends an open, empty folder with that id.
AppState addFolder(const AppState& state, const QString& folderId, const QString& name);
// A blank new name keeps the old one.
AppState renameFolder(const AppState& state, const QString& folderId, const QString& name);
// The folder goes; its servers are back among the servers in no folder.
AppState deleteFolder(const AppState& state, const QString& folderId);
AppState toggleFolderCollapsed(const AppState& state, const QString& folderId);
// Every folder lets go of the server; the named one (if any) appends it. A server sits in at most
// one folder. An empty or unknown folder id only takes the server out.
AppState moveServerToFolder(const AppState& state, const QString& serverId, const QString& folderId);
// "Переместить в папку" in the server's menu: the folder that holds the server lets it go, any
// other folder takes it.
AppState chooseFolderForServer(const AppState& state, const QString& serverId, const QString& folderId);
// The folder holding the server, or empty.
QString folderOf(const AppState& state, const QString& serverId);

} // namespace vemra::client
