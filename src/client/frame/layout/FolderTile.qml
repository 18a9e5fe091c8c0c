import QtQuick
import QtQuick.Controls.Basic
import Vemra

// A folder on the rail. Collapsed: one tile with its first server's icon and the count of its
// servers; a click opens it. Open: a slim head whose click collapses it, with a corner button
// "Действия с папкой" for its menu. A server dragged onto it moves into the folder.
Item {
    id: folder

    property string folderId: ""
    property string name: ""
    property string icon: ""
    property string iconName: "" // the first server's name, for a tile without a picture
    property bool collapsed: false
    property int count: 0
    property string tooltip: ""
    property int size: 48
    property int railWidth: 72

    signal menuRequested(real x, real y)
    signal serverDropped(string serverId)

    objectName: "folderTile_" + folderId
    width: railWidth
    height: collapsed ? size + 8 : 28

    Rectangle {
        id: body
        anchors.centerIn: parent
        width: folder.size
        height: folder.collapsed ? folder.size : 22
        radius: folder.collapsed ? Math.round(0.32 * folder.size) : 8
        color: drop.containsDrag ? Theme.accentSoft : Theme.raised
        border.color: drop.containsDrag ? Theme.accent : Theme.border

        ServerIconTile {
            visible: folder.collapsed
            anchors.centerIn: parent
            size: Math.round(folder.size * 0.66)
            icon: folder.icon
            name: folder.iconName
        }
        Icon {
            visible: !folder.collapsed
            anchors.centerIn: parent
            name: "folderPlus"
            size: 14
            color: Theme.muted
        }
    }

    Rectangle {
        objectName: "folderCount"
        visible: folder.collapsed
        anchors.right: body.right
        anchors.bottom: body.bottom
        anchors.rightMargin: -4
        anchors.bottomMargin: -4
        height: 18
        width: Math.max(height, countLabel.implicitWidth + 8)
        radius: 9
        color: Theme.accent
        border.width: 2
        border.color: Theme.rail
        PlainText {
            id: countLabel
            anchors.centerIn: parent
            text: String(folder.count)
            color: "white"
            font.pixelSize: 10
            font.bold: true
        }
    }

    MouseArea {
        id: mouse
        objectName: "folderArea"
        anchors.fill: body
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        cursorShape: Qt.PointingHandCursor
        onClicked: event => {
            if (event.button === Qt.RightButton)
                folder.menuRequested(event.x, event.y)
            else
                Client.servers.toggleFolderCollapsed(folder.folderId)
        }
    }

    AbstractButton {
        objectName: "folderActions"
        visible: !folder.collapsed
        anchors.right: body.right
        anchors.verticalCenter: body.verticalCenter
        width: 18
        height: 18
        hoverEnabled: true
        Accessible.name: I18n.tr.t("Действия с папкой")
        contentItem: PlainText {
            text: "⋯"
            color: parent.hovered ? Theme.text : Theme.muted
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        onClicked: folder.menuRequested(x, y + height)
        PlainToolTip {
            visible: parent.hovered
            delay: 300
            text: I18n.tr.t("Действия с папкой")
        }
    }

    DropArea {
        id: drop
        anchors.fill: body
        keys: ["vemra/server"]
        onDropped: drop => folder.serverDropped(drop.source.serverId)
    }

    RailToolTip {
        parent: body
        shown: mouse.containsMouse
        text: folder.tooltip
    }
}
