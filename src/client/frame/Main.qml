import QtQuick
import QtQuick.Controls

// The client's root view. Until the sign-in view and the main screen exist it shows the
// product name and the service it will talk to.
Rectangle {
    id: root
    color: "#0a0a0a"

    Column {
        anchors.centerIn: parent
        spacing: 12

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "VEMRA"
            color: "#ededed"
            font.pixelSize: 48
            font.weight: Font.Black
        }
        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            running: root.visible
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: Client.serviceUrl
            color: "#8a8a8a"
            font.pixelSize: 13
        }
    }
}
