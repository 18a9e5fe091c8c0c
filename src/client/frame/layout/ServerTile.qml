import QtQuick
import QtQuick.Controls.Basic
import Vemra

// One server on the rail: its icon tile, the white bar at the left edge (tall for the active
// server, short while hovered), the unread badge at the upper right, the badge mark and the voice
// dot at the lower right, and the tooltip. It can be dragged onto a folder (it moves in) or onto
// another server (it moves to that server's folder, or out of any).
Item {
    id: entry

    required property string serverId
    required property string name
    required property string icon
    required property string badge
    required property string unreadText
    required property bool active
    required property bool voiceActive
    required property string tooltip
    property string folderId: ""
    property int size: 48
    property int railWidth: 72

    signal contextMenuRequested(real x, real y)
    signal serverDropped(string serverId)

    objectName: "serverTile_" + serverId
    width: railWidth
    height: size + 8

    Rectangle {
        objectName: "activeBar"
        x: 0
        width: 4
        anchors.verticalCenter: parent.verticalCenter
        height: entry.active ? 40 : mouse.containsMouse ? 20 : 0
        visible: height > 0
        radius: 2
        color: "white"
        Behavior on height {
            NumberAnimation { duration: 120 }
        }
    }

    ServerIconTile {
        id: tile
        anchors.centerIn: parent
        size: entry.size
        icon: entry.icon
        name: entry.name
        radius: entry.active || mouse.containsMouse ? Math.round(0.32 * entry.size) : entry.size / 2
        opacity: entry.active || mouse.containsMouse ? 1 : 0.85
    }

    Rectangle {
        objectName: "unreadBadge"
        visible: entry.unreadText.length > 0
        anchors.right: tile.right
        anchors.top: tile.top
        anchors.rightMargin: -4
        anchors.topMargin: -4
        height: 18
        width: Math.max(height, unreadLabel.implicitWidth + 8)
        radius: height / 2
        color: Theme.badge
        border.width: 2
        border.color: Theme.rail

        PlainText {
            id: unreadLabel
            anchors.centerIn: parent
            text: entry.unreadText
            color: "white"
            font.pixelSize: 10
            font.bold: true
        }
    }

    BadgeMark {
        anchors.right: tile.right
        anchors.bottom: tile.bottom
        anchors.rightMargin: entry.voiceActive ? 12 : -3
        anchors.bottomMargin: -3
        badge: entry.badge
        size: 16
    }

    Rectangle {
        objectName: "voiceDot"
        visible: entry.voiceActive
        anchors.right: tile.right
        anchors.bottom: tile.bottom
        anchors.rightMargin: -3
        anchors.bottomMargin: -3
        width: 14
        height: 14
        radius: 7
        color: Theme.online
        border.width: 2
        border.color: Theme.rail

        HoverHandler {
            id: dotHover
        }
        ToolTip.visible: dotHover.hovered
        ToolTip.delay: 300
        ToolTip.text: I18n.tr.t("Кто-то в голосовом чате")
    }

    // What moves while the tile is dragged; it goes back in place when let go.
    Item {
        id: dragged
        readonly property string serverId: entry.serverId
        width: tile.width
        height: tile.height
        x: tile.x
        y: tile.y
        Drag.keys: ["vemra/server"]
        Drag.hotSpot.x: width / 2
        Drag.hotSpot.y: height / 2
        ServerIconTile {
            visible: dragged.Drag.active
            anchors.fill: parent
            size: entry.size
            icon: entry.icon
            name: entry.name
            opacity: 0.7
        }
    }

    DropArea {
        anchors.fill: tile
        keys: ["vemra/server"]
        onDropped: drop => {
            if (drop.source.serverId !== entry.serverId)
                entry.serverDropped(drop.source.serverId)
        }
    }

    // The drag starts once the pointer went past the threshold.
    Connections {
        target: mouse.drag
        function onActiveChanged() {
            if (mouse.drag.active)
                dragged.Drag.active = true
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: tile
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        cursorShape: Qt.PointingHandCursor
        // Dragging the tile moves its stand-in; letting go drops it on what lies under it (a folder
        // or another server) and puts the stand-in back.
        drag.target: dragged
        drag.threshold: 6
        // The stand-in stays under the pointer: what it is dropped on is what the pointer is on (a
        // smoothed drag trails by the threshold and misses a folder's slim head).
        drag.smoothed: false
        onReleased: {
            if (dragged.Drag.active)
                dragged.Drag.drop()
            dragged.x = tile.x
            dragged.y = tile.y
        }
        onClicked: event => {
            if (event.button === Qt.RightButton)
                entry.contextMenuRequested(event.x, event.y)
            else
                Client.store.setActiveServer(entry.serverId)
        }
    }

    RailToolTip {
        parent: tile
        shown: mouse.containsMouse
        text: entry.tooltip
    }
}
