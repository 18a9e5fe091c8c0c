import QtQuick
import QtQuick.Controls.Basic
import Vemra

// A text channel: its header, then the chat of the channel at full width.
Rectangle {
    id: view
    objectName: "textChannelView"

    property string channelId: ""
    property bool compact: false
    property bool showBack: false

    signal backRequested()

    color: Theme.content

    Column {
        anchors.fill: parent
        Rectangle {
            id: header
            width: parent.width
            height: 52
            color: Theme.content
            Row {
                anchors.verticalCenter: parent.verticalCenter
                anchors.left: parent.left
                anchors.leftMargin: 12
                spacing: 8
                Button {
                    visible: view.showBack
                    text: I18n.tr.t("Назад")
                    onClicked: view.backRequested()
                }
                Text {
                    text: "# " + view.channelId
                    color: Theme.text
                    font.pixelSize: Theme.title
                }
            }
        }
        ChatView {
            width: parent.width
            height: parent.height - header.height
            roomId: view.channelId
            compact: view.compact
        }
    }
}
