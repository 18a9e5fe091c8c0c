import QtQuick
import QtQuick.Controls.Basic
import Vemra

// The signed-in user at the foot of the sidebar: avatar with status dot, name, and the buttons
// for signing out and (later) the settings.
Rectangle {
    id: panel
    objectName: "userPanel"

    readonly property var user: Client.store.currentUser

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
        presence: Client.store.myStatus
    }

    Column {
        anchors.left: avatar.right
        anchors.leftMargin: 8
        anchors.right: buttons.left
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        spacing: 1

        Text {
            objectName: "userName"
            width: parent.width
            text: panel.user.name || ""
            elide: Text.ElideRight
            color: Theme.text
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
        Text {
            width: parent.width
            elide: Text.ElideRight
            text: Client.store.myStatus === "dnd" ? I18n.tr.t("Не беспокоить")
                : Client.store.myStatus === "offline" ? I18n.tr.t("Невидимка") : I18n.tr.t("В сети")
            color: Theme.muted
            font.pixelSize: 12
        }
    }

    // The settings button joins the sign-out button here once the settings screen exists.
    Row {
        id: buttons
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2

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
