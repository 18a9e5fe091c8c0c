import QtQuick
import QtQuick.Controls.Basic
import Vemra

// A flat text button of the chat's status blocks and panels.
AbstractButton {
    id: control

    property color tint: Theme.accentSoft

    implicitWidth: label.implicitWidth + 16
    implicitHeight: 26
    hoverEnabled: true

    background: Rectangle {
        radius: 6
        color: control.down ? Theme.selected : (control.hovered ? Theme.hover : "transparent")
        border.color: Theme.border
    }
    contentItem: PlainText {
        id: label
        text: control.text
        color: control.tint
        font.pixelSize: Theme.small
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
