import QtQuick
import Vemra

// A foldable group of channels under a header; open when made, folded and unfolded by a click on
// the header.
Column {
    id: section

    property string title: ""
    property alias model: rows.model
    property bool open: true

    spacing: 1

    Item {
        id: header
        objectName: "sectionHeader"
        width: section.width
        height: 32

        Icon {
            id: chevron
            anchors.left: parent.left
            anchors.leftMargin: 2
            anchors.verticalCenter: parent.verticalCenter
            size: 12
            strokeWidth: 3
            name: "chevronDown"
            rotation: section.open ? 0 : -90
            color: headerMouse.containsMouse ? Theme.text : Theme.faint
        }
        PlainText {
            objectName: "sectionTitle"
            anchors.left: chevron.right
            anchors.leftMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            text: section.title.toUpperCase()
            color: headerMouse.containsMouse ? Theme.text : Theme.faint
            font.pixelSize: 11
            font.weight: Font.Bold
            font.letterSpacing: 0.6
        }
        MouseArea {
            id: headerMouse
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: section.open = !section.open
        }
    }

    Repeater {
        id: rows
        delegate: ChannelRow {
            width: section.width
            visible: section.open
        }
    }
}
