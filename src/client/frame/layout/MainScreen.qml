import QtQuick
import QtQuick.Layouts
import Vemra

// The signed-in user's main screen, wide layout: server rail, channel sidebar, content area and,
// while a server is active, the member list; the profile view covers content and member list.
// Above them, while there is something to tell, the connection bar.
Rectangle {
    id: screen
    objectName: "mainScreen"

    color: Theme.window

    // "Вступить по ссылке" was pressed; the dialog belongs to the root view.
    signal joinByLinkRequested()

    ConnectionBar {
        id: connectionBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: implicitHeight
    }

    RowLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: connectionBar.bottom
        anchors.bottom: parent.bottom
        spacing: 0

        ServerRail {
            Layout.fillHeight: true
            Layout.preferredWidth: implicitWidth
            wide: screen.width >= 768
        }

        ChannelSidebar {
            Layout.fillHeight: true
            Layout.preferredWidth: implicitWidth
            onJoinByLinkRequested: screen.joinByLinkRequested()
        }

        Item {
            id: main
            Layout.fillWidth: true
            Layout.fillHeight: true

            RowLayout {
                anchors.fill: parent
                spacing: 0

                ContentArea {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                }

                // MemberListPanel goes here while a server is active; it takes no room until then.
                Loader {
                    id: memberList
                    objectName: "memberListPlace"
                    Layout.fillHeight: true
                    Layout.preferredWidth: item ? item.implicitWidth : 0
                    visible: item !== null
                    active: Client.store.activeServerId !== "" && source.toString() !== ""
                    source: "../../community/MemberListPanel.qml"
                }
            }

            // The profile view covers the content and the member list while a profile is open.
            // It takes the keyboard while it shows (Escape closes it) and gives it back after.
            Loader {
                id: profile
                objectName: "profilePlace"
                anchors.fill: parent
                z: 1
                active: Client.store.viewProfileId !== "" && source.toString() !== ""
                source: "../../community/ProfileView.qml"
                property Item returnFocus: null
                onActiveChanged: {
                    if (active) {
                        returnFocus = Window.activeFocusItem
                    } else {
                        if (returnFocus && returnFocus.visible)
                            returnFocus.forceActiveFocus()
                        returnFocus = null
                    }
                }
                onLoaded: item.forceActiveFocus()
            }
        }
    }
}
