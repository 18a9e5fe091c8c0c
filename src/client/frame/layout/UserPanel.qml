import QtQuick
import QtQuick.Controls.Basic
import Vemra

// The signed-in user at the foot of the sidebar: avatar with the own status dot, name, the own
// status line (a click opens the status menu), and the buttons for the settings and for signing
// out.
Rectangle {
    id: panel
    objectName: "userPanel"

    readonly property var user: Client.store.currentUser

    OwnStatusModel {
        id: ownStatus
        actions: Client.community
    }

    implicitHeight: 56
    color: "#0b0b0f"

    FramedAvatar {
        id: avatar
        anchors.left: parent.left
        anchors.leftMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        size: 32
        picture: panel.user.avatar || ""
        name: panel.user.name || ""
        frameId: panel.user.avatarFrame || ""
        showStatus: true
        presence: ownStatus.status
    }

    Column {
        anchors.left: avatar.right
        anchors.leftMargin: 8
        anchors.right: buttons.left
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        spacing: 1

        PlainText {
            objectName: "userName"
            width: parent.width
            text: panel.user.name || ""
            elide: Text.ElideRight
            color: Theme.text
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
        AbstractButton {
            id: statusLine
            objectName: "statusLine"
            width: parent.width
            implicitHeight: statusText.implicitHeight
            hoverEnabled: true
            text: ownStatus.line
            Accessible.name: text
            onClicked: statusMenu.open()
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            contentItem: PlainText {
                id: statusText
                text: statusLine.text
                elide: Text.ElideRight
                color: statusLine.hovered || statusLine.visualFocus ? Theme.text : Theme.muted
                font.pixelSize: 12
            }
            background: null
        }
    }

    StatusMenu {
        id: statusMenu
        own: ownStatus
        x: 8
        y: -height - 8
    }

    Row {
        id: buttons
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2

        AbstractButton {
            id: settingsButton
            objectName: "settingsButton"
            text: I18n.tr.k("settings")
            hoverEnabled: true
            implicitWidth: 32
            implicitHeight: 32
            Accessible.name: text
            onClicked: FrameOverlays.openSettings()
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()

            background: Rectangle {
                radius: 6
                color: settingsButton.down ? Theme.selected : settingsButton.hovered ? Theme.hover : "transparent"
                border.width: settingsButton.visualFocus ? 1 : 0
                border.color: Theme.accentSoft
            }
            contentItem: Item {
                Icon {
                    anchors.centerIn: parent
                    name: "settings"
                    size: 18
                    color: settingsButton.hovered ? Theme.text : Theme.muted
                }
            }
            ToolTip.visible: hovered
            ToolTip.delay: 300
            ToolTip.text: text
        }

        AbstractButton {
            id: signOut
            objectName: "signOutButton"
            text: I18n.tr.t("Выйти")
            hoverEnabled: true
            implicitWidth: 32
            implicitHeight: 32
            Accessible.name: text
            onClicked: Client.session.signOut()
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()

            background: Rectangle {
                radius: 6
                color: signOut.down ? "#3f1d1d" : signOut.hovered ? Theme.hover : "transparent"
                border.width: signOut.visualFocus ? 1 : 0
                border.color: Theme.error
            }
            contentItem: Item {
                Icon {
                    anchors.centerIn: parent
                    name: "signOut"
                    size: 18
                    color: signOut.hovered ? Theme.error : Theme.muted
                }
            }
            ToolTip.visible: hovered
            ToolTip.delay: 300
            ToolTip.text: text
        }
    }
}
