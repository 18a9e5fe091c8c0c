import QtQuick
import QtQuick.Controls.Basic
import Vemra

// A round button of the server rail with an icon, a tooltip to its right and an optional red
// count badge. It turns into a rounded square while hovered or highlighted.
AbstractButton {
    id: button

    property string iconName: ""
    property string title: ""
    property bool highlighted: false
    property string badgeText: ""
    property int size: 48

    text: title
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    implicitWidth: size
    implicitHeight: size
    Accessible.name: title

    background: Rectangle {
        radius: button.highlighted || button.hovered ? Math.round(0.32 * button.size) : button.size / 2
        color: button.highlighted ? Theme.accent : button.hovered ? Theme.hover : Theme.raised
        border.width: button.visualFocus ? 2 : 0
        border.color: Theme.accentSoft
        Behavior on radius {
            NumberAnimation { duration: 120 }
        }
    }

    contentItem: Item {
        Icon {
            anchors.centerIn: parent
            name: button.iconName
            size: Math.round(button.size * 0.46)
            color: button.highlighted ? "white" : button.hovered ? Theme.text : Theme.muted
        }
    }

    Rectangle {
        objectName: "badge"
        visible: button.badgeText.length > 0
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.rightMargin: -3
        anchors.topMargin: -3
        height: 18
        width: Math.max(height, badgeLabel.implicitWidth + 8)
        radius: height / 2
        color: Theme.badge
        border.width: 2
        border.color: Theme.rail

        PlainText {
            id: badgeLabel
            anchors.centerIn: parent
            text: button.badgeText
            color: "white"
            font.pixelSize: 10
            font.bold: true
        }
    }

    RailToolTip {
        shown: button.hovered && button.title.length > 0
        text: button.title
    }
}
