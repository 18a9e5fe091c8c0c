import QtQuick
import QtQuick.Controls.Basic
import Vemra

// The signed-in user's main screen, compact layout: one page at a time over a tab bar (channels,
// friends, notifications, profile), the open room sliding in over everything, the profile view
// above that, and the member sheet. It starts on the server list (dropping the selection unless a
// voice room is joined); its tab and open server page live as long as it does.
Rectangle {
    id: shell
    objectName: "compactScreen"

    color: Theme.content

    property string tab: "channels"
    // The server whose page is open on the channels tab; empty: the server list.
    property string openServerId: ""
    // The member list's compact view for the member sheet, once it exists.
    property Component memberList: null

    signal joinByLinkRequested()

    CompactScreenModel {
        id: compact
        objectName: "compactModel"
        client: Client
    }
    // The start rule runs before the room overlay may slide, so a room dropped at the start does
    // not slide out.
    Component.onCompleted: {
        compact.start()
        roomOverlay.ready = true
    }

    ConnectionBar {
        id: connectionBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: implicitHeight
    }

    Loader {
        id: page
        objectName: "compactPage"
        anchors.top: connectionBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: voiceBar.top
        sourceComponent: shell.tab === "friends" ? friendsPage
            : shell.tab === "notifications" ? notificationsPage
            : shell.tab === "profile" ? profilePage
            : shell.openServerId !== "" ? serverPage : serverList
    }

    // The voice status bar sits here while a voice room is joined and no room covers the screen.
    Item {
        id: voiceBar
        objectName: "compactVoiceBarPlace"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: tabBar.top
        height: 0
        visible: compact.voiceJoined && compact.overlayRoom === ""
    }

    CompactTabBar {
        id: tabBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: implicitHeight
        current: shell.tab
        badges: ({ channels: compact.channelsBadge, friends: compact.friendsBadge,
                   notifications: compact.notificationsBadge })
        onChosen: tab => shell.tab = tab
    }

    Component {
        id: serverList
        CompactServerList {
            screen: compact
            onServerOpened: serverId => shell.openServerId = serverId
            onJoinByLinkRequested: shell.joinByLinkRequested()
        }
    }
    Component {
        id: serverPage
        CompactServerPage {
            screen: compact
            serverId: shell.openServerId
            onBackRequested: shell.openServerId = ""
            onMembersRequested: members.open(shell.openServerId)
        }
    }
    Component {
        id: friendsPage
        FriendsView { }
    }
    Component {
        id: notificationsPage
        NotificationsPage {
            screen: compact
            onServerJoined: serverId => {
                shell.tab = "channels"
                shell.openServerId = serverId
            }
        }
    }
    Component {
        id: profilePage
        CompactProfilePage { }
    }

    // The open room over the whole screen, slid in from the right; back clears the room.
    Item {
        id: roomOverlay
        objectName: "roomOverlay"
        width: parent.width
        height: parent.height
        z: 2
        readonly property bool shown: compact.overlayRoom !== ""
        // Slides only when a room opens or closes, not when the window's width changes.
        property bool sliding: false
        property bool ready: false
        onShownChanged: if (ready) sliding = true
        x: shown ? 0 : width
        visible: shown || sliding
        Behavior on x {
            enabled: roomOverlay.sliding
            NumberAnimation {
                duration: 180
                easing.type: Easing.OutCubic
                onRunningChanged: if (!running) roomOverlay.sliding = false
            }
        }

        Rectangle { anchors.fill: parent; color: Theme.content }
        Loader {
            id: roomView
            objectName: "roomView"
            anchors.fill: parent
            // Keyed by the room: another room makes the view anew.
            property string room: compact.overlayRoom
            onRoomChanged: load()
            Component.onCompleted: load()
            function load() {
                sourceComponent = null
                source = ""
                switch (compact.overlayKind) {
                case "text":
                    setSource(Qt.resolvedUrl("../../../views/chat/TextChannelView.qml"),
                              { channelId: room, compact: true, showBack: true })
                    break
                case "dm":
                    setSource(Qt.resolvedUrl("../../../views/dms/DmView.qml"),
                              { roomId: room, compact: true, showBack: true })
                    break
                case "":
                case "none":
                    break
                default:
                    // The voice room, forum and post views take their places here as they are built.
                    sourceComponent = pendingRoom
                }
            }
            Connections {
                target: roomView.item
                ignoreUnknownSignals: true
                function onBackRequested() { compact.closeRoom() }
                function onMembersRequested() { members.open(Client.store.activeServerId) }
            }
        }
        Component {
            id: pendingRoom
            PageHeader {
                showBack: true
                title: Client.store.activeRoom
                onBackRequested: compact.closeRoom()
            }
        }
    }

    // The profile view above everything else while a profile is open.
    Loader {
        id: profile
        objectName: "profilePlace"
        anchors.fill: parent
        z: 3
        active: Client.store.viewProfileId !== ""
        source: "../../../community/ProfileView.qml"
        onLoaded: item.forceActiveFocus()
    }

    MemberSheet {
        id: members
        anchors.fill: parent
        z: 4
        list: shell.memberList
    }
}
