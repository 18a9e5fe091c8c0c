import QtQuick
import QtQuick.Controls.Basic

// What a signed-in user sees until the main screen exists: who is signed in, and a way out.
Rectangle {
    id: view
    objectName: "signedInView"
    color: "#0a0a0a"

    readonly property var tr: I18n.tr

    Column {
        anchors.centerIn: parent
        spacing: 16

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "VEMRA"
            color: "#ededed"
            font.pixelSize: 32
            font.weight: Font.Black
            font.letterSpacing: 2
        }
        Text {
            objectName: "userName"
            anchors.horizontalCenter: parent.horizontalCenter
            text: Client.store.currentUser.name || ""
            color: "#ededed"
            font.pixelSize: 20
            font.weight: Font.DemiBold
        }
        Button {
            id: signOutButton
            objectName: "signOutButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: view.tr.t("Выйти")
            focus: true
            onClicked: Client.session.signOut()
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            contentItem: Text {
                text: signOutButton.text
                color: "#ededed"
                font.pixelSize: 14
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                implicitWidth: 120
                implicitHeight: 36
                radius: 8
                color: signOutButton.down ? "#3f1d1d" : "#2a1414"
                border.width: 1
                border.color: signOutButton.visualFocus ? "#f87171" : "#7f1d1d"
            }
        }
    }
}
