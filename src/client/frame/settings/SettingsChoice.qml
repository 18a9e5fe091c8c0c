import QtQuick
import QtQuick.Controls.Basic
import Vemra

// One of a few choices on the settings screen: a title, an optional hint, and — while it is the
// current one — an outline, a tick and `currentLabel`.
AbstractButton {
    id: choice

    property string hint: ""
    property bool current: false
    property string currentLabel: ""

    hoverEnabled: true
    implicitHeight: Math.max(44, column.implicitHeight + 20)
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: current
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    background: Rectangle {
        radius: 8
        color: choice.current ? "#1c1b33" : choice.hovered ? Theme.hover : Theme.content
        border.width: choice.current || choice.visualFocus ? 2 : 1
        border.color: choice.current ? Theme.accent : choice.visualFocus ? Theme.accentSoft : Theme.border
    }

    contentItem: Item {
        Column {
            id: column
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.right: mark.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3
            PlainText {
                width: parent.width
                text: choice.text
                elide: Text.ElideRight
                color: Theme.text
                font.pixelSize: Theme.body
                font.weight: Font.DemiBold
            }
            PlainText {
                width: parent.width
                visible: choice.hint !== ""
                text: choice.hint
                wrapMode: Text.Wrap
                color: Theme.muted
                font.pixelSize: Theme.small
            }
        }
        Row {
            id: mark
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            visible: choice.current
            PlainText {
                objectName: "currentMark"
                anchors.verticalCenter: parent.verticalCenter
                text: "✓" + (choice.currentLabel !== "" ? " " + choice.currentLabel : "")
                color: Theme.accentSoft
                font.pixelSize: Theme.small
                font.weight: Font.DemiBold
            }
        }
    }
}
