import QtQuick
import Vemra

// One row of the rail's model: a folder or a server.
Item {
    id: place

    required property string serverId
    required property string name
    required property string icon
    required property string badge
    required property string unreadText
    required property bool active
    required property bool voiceActive
    required property string tooltip
    required property bool isFolder
    required property string folderId
    required property bool collapsed
    required property int count
    required property string tileName
    property int size: 48
    property int railWidth: 72

    signal folderMenuRequested(string folderId, string name, Item at, real x, real y)
    signal serverMenuRequested(string serverId, string name, Item at, real x, real y)

    width: railWidth
    // A loader without a size of its own takes its tile's, which changes as a folder collapses.
    height: isFolder ? folderTile.height : serverTile.height

    Loader {
        id: folderTile
        active: place.isFolder
        sourceComponent: FolderTile {
            id: folder
            folderId: place.folderId
            name: place.name
            icon: place.icon
            iconName: place.tileName
            collapsed: place.collapsed
            count: place.count
            tooltip: place.tooltip
            size: place.size
            railWidth: place.railWidth
            onMenuRequested: (x, y) => place.folderMenuRequested(place.folderId, place.name, folder, x, y)
            onServerDropped: id => Client.servers.moveServerToFolder(id, place.folderId)
        }
    }

    Loader {
        id: serverTile
        active: !place.isFolder
        sourceComponent: ServerTile {
            id: server
            serverId: place.serverId
            name: place.name
            icon: place.icon
            badge: place.badge
            unreadText: place.unreadText
            active: place.active
            voiceActive: place.voiceActive
            tooltip: place.tooltip
            folderId: place.folderId
            size: place.size
            railWidth: place.railWidth
            onContextMenuRequested: (x, y) => place.serverMenuRequested(place.serverId, place.name, server, x, y)
            onServerDropped: id => Client.servers.moveServerToFolder(id, place.folderId)
        }
    }
}
