import QtQuick
import QtQuick.Controls.Basic
import Vemra

// The own status menu, opened from the line under the own name: the custom status (every edit is
// sent at once, Enter closes), a link that clears it, and the three presence choices.
Popup {
    id: menu
    objectName: "statusMenu"

    // An OwnStatusModel.
    required property var own

    width: 260
    padding: 12
    // Modal without a shade: a press outside closes the menu and reaches nothing else.
    modal: true
    dim: false
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    focus: true

    onAboutToShow: customField.text = own.customStatus
    onOpened: customField.forceActiveFocus()

    background: Rectangle {
        radius: 10
        color: Theme.raised
        border.color: Theme.border
    }

    contentItem: Column {
        spacing: 8

        PlainText {
            objectName: "statusMenuHeading"
            text: I18n.tr.k("setStatus")
            color: Theme.muted
            font.pixelSize: Theme.small
            font.weight: Font.Bold
            font.capitalization: Font.AllUppercase
        }

        TextField {
            cursorDelegate: Caret { }
            id: customField
            objectName: "customStatusField"
            width: parent.width
            maximumLength: 60
            placeholderText: I18n.tr.t("Кастомный статус (например, в отпуске)")
            color: Theme.text
            placeholderTextColor: Theme.faint
            selectionColor: Theme.accent
            font.pixelSize: Theme.small + 1
            leftPadding: 8
            rightPadding: 8
            topPadding: 6
            bottomPadding: 6
            background: Rectangle {
                radius: 6
                color: Theme.sidebar
                border.width: 1
                border.color: customField.activeFocus ? Theme.accent : Theme.border
            }
            onTextEdited: menu.own.setCustomStatus(text)
            onAccepted: menu.close()
        }

        PlainText {
            objectName: "clearCustomStatus"
            visible: menu.own.customStatus.length > 0
            text: I18n.tr.t("Убрать статус")
            color: clearArea.containsMouse ? Theme.text : Theme.link
            font.pixelSize: Theme.small
            font.underline: clearArea.containsMouse
            MouseArea {
                id: clearArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: {
                    customField.text = ""
                    menu.own.setCustomStatus("")
                }
            }
        }

        Rectangle {
            width: parent.width
            height: 1
            color: Theme.border
        }

        Repeater {
            model: [
                { key: "online", dot: Theme.online },
                { key: "dnd", dot: Theme.dnd },
                { key: "offline", dot: Theme.offline }
            ]
            delegate: AbstractButton {
                id: choice
                required property var modelData
                readonly property bool current: menu.own.status === modelData.key
                objectName: "statusChoice_" + modelData.key
                width: parent.width
                implicitHeight: 32
                hoverEnabled: true
                text: I18n.tr.k(modelData.key)
                Accessible.name: text
                onClicked: {
                    menu.own.setStatus(modelData.key)
                    menu.close()
                }
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                background: Rectangle {
                    radius: 6
                    color: choice.hovered || choice.visualFocus ? Theme.hover : "transparent"
                }
                contentItem: Item {
                    Rectangle {
                        id: dot
                        x: 8
                        anchors.verticalCenter: parent.verticalCenter
                        width: 10
                        height: 10
                        radius: 5
                        color: choice.modelData.dot
                    }
                    PlainText {
                        anchors.left: dot.right
                        anchors.leftMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        text: choice.text
                        color: Theme.text
                        font.pixelSize: Theme.body
                    }
                    PlainText {
                        objectName: "statusTick"
                        visible: choice.current
                        anchors.right: parent.right
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        text: "✓"
                        color: Theme.accentSoft
                        font.pixelSize: Theme.body
                        font.weight: Font.Bold
                    }
                }
            }
        }
    }
}
