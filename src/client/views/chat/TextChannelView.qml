import QtQuick
import QtQuick.Controls.Basic
import Vemra

// A text channel: its header, then the channel's chat at full width.
Rectangle {
    id: view
    objectName: "textChannelView"

    property string channelId: ""
    property bool compact: false
    property bool showBack: false

    signal backRequested()
    // The compact layout's "Участники": the layout opens the member sheet of the active server.
    signal membersRequested()

    color: Theme.content

    function markOpened() {
        if (channelId !== "")
            chatView.model.markRead()
    }
    onChannelIdChanged: markOpened()
    Component.onCompleted: markOpened()

    Rectangle {
        id: header
        objectName: "channelHeader"
        width: parent.width
        height: 52
        color: Theme.content
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.border }

        Row {
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8

            ChatTextButton {
                objectName: "backButton"
                visible: view.showBack
                anchors.verticalCenter: parent.verticalCenter
                text: "‹ " + I18n.tr.t("Назад")
                onClicked: view.backRequested()
            }
            PlainText {
                text: "#"
                color: Theme.muted
                font.pixelSize: 22
                anchors.verticalCenter: parent.verticalCenter
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                PlainText {
                    objectName: "channelName"
                    text: chatView.channelName
                    color: Theme.text
                    font.pixelSize: Theme.title
                    font.weight: Font.DemiBold
                }
                PlainText {
                    text: I18n.tr.t("Текстовый канал")
                    color: Theme.muted
                    font.pixelSize: Theme.small
                }
            }
        }
        ChatTextButton {
            objectName: "membersButton"
            visible: view.compact
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: "👥"
            PlainToolTip {
                visible: parent.hovered
                text: I18n.tr.t("Участники")
            }
            Accessible.name: I18n.tr.t("Участники")
            onClicked: view.membersRequested()
        }
    }

    ChatView {
        id: chatView
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        roomId: view.channelId
        fullWidth: true
        compact: view.compact
    }
}
