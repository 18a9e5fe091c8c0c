import QtQuick
import Vemra

// The messages of one room with the composer at its foot.
Rectangle {
    id: chat
    objectName: "chatView"

    property string roomId: ""
    property bool fullWidth: true
    property bool canEdit: true
    property bool canDelete: true
    property string lockNotice: ""
    property bool compact: false

    color: Theme.content

    Text {
        anchors.centerIn: parent
        text: I18n.tr.t("Пока нет сообщений в этом канале")
        color: Theme.muted
    }
}
