import QtQuick
import QtQuick.Controls.Basic
import Vemra

// A foldable group of channels under a header; open when made, folded and unfolded by a click on
// the header. For those who manage channels the header has a "+" that opens a field for a new
// channel of the section's type (Enter creates, Escape or leaving it empty closes it), and each
// channel its rename, settings and delete buttons.
Column {
    id: section

    property string title: ""
    property alias model: rows.model
    property bool open: true
    property string serverId: ""
    property string channelType: "text"
    property bool manages: false
    property string addTooltip: ""
    property string placeholder: ""
    property bool adding: false

    function closeField() {
        adding = false
        newName.text = ""
    }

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
        AbstractButton {
            objectName: "addChannel"
            visible: section.manages
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            width: 20
            height: 20
            hoverEnabled: true
            Accessible.name: section.addTooltip
            contentItem: Icon {
                name: "plus"
                size: 14
                color: parent.hovered ? Theme.text : Theme.faint
            }
            onClicked: {
                section.adding = true
                newName.forceActiveFocus()
            }
            PlainToolTip {
                visible: parent.hovered && section.addTooltip !== ""
                delay: 300
                text: section.addTooltip
            }
        }
    }

    TextField {
        id: newName
        objectName: "newChannelField"
        visible: section.adding
        width: section.width
        height: visible ? implicitHeight : 0
        cursorDelegate: Caret { }
        placeholderText: section.placeholder
        placeholderTextColor: Theme.faint
        color: Theme.text
        selectByMouse: true
        background: Rectangle { radius: 6; color: Theme.content; border.color: newName.activeFocus ? Theme.accent : Theme.border }
        onAccepted: {
            Client.servers.requestAddChannel(section.serverId, text, section.channelType)
            section.closeField()
        }
        Keys.onEscapePressed: section.closeField()
        onActiveFocusChanged: if (!activeFocus && text.trim() === "") section.closeField()
    }

    Repeater {
        id: rows
        delegate: ChannelRow {
            width: section.width
            visible: section.open
            serverId: section.serverId
            manages: section.manages
        }
    }
}
