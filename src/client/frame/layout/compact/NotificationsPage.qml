import QtQuick
import QtQuick.Controls.Basic
import Vemra

// The compact notifications tab: incoming friend requests and server invitations, filtered by
// "Все" or "Серверы". Accepting an invitation that joins a server hands the server to the screen
// (it switches to the channels tab on that server's page).
Rectangle {
    id: page
    objectName: "notificationsPage"

    required property CompactScreenModel screen
    property string filter: "all"

    signal serverJoined(string serverId)

    color: Theme.content

    FriendsModel {
        id: friends
        actions: Client.community
    }
    ServerInvitesModel {
        id: invites
        actions: Client.servers
        onAccepted: page.serverJoined(Client.store.activeServerId)
    }

    Component.onCompleted: {
        if (Client.store.signedIn) {
            page.screen.refreshFriends()
            page.screen.refreshServerInvites()
        }
    }

    readonly property int requestCount: friends.requests.count
    readonly property int inviteCount: invites.invites.length

    component Filter: AbstractButton {
        id: filterButton
        property string key: ""
        property bool dot: false
        readonly property bool current: page.filter === key
        height: 32
        width: filterRow.implicitWidth + 24
        Accessible.name: text
        onClicked: page.filter = key
        Keys.onReturnPressed: clicked()
        background: Rectangle {
            radius: 16
            color: filterButton.current ? Theme.accent : filterButton.visualFocus ? Theme.hover : Theme.raised
            border.color: Theme.border
        }
        contentItem: Item {
            Row {
                id: filterRow
                anchors.centerIn: parent
                spacing: 6
                PlainText {
                    text: filterButton.text
                    color: Theme.text
                    font.weight: Font.DemiBold
                }
                Rectangle {
                    objectName: filterButton.key + "Dot"
                    visible: filterButton.dot
                    anchors.verticalCenter: parent.verticalCenter
                    width: 8
                    height: 8
                    radius: 4
                    color: Theme.badge
                }
            }
        }
    }
    component Heading: PlainText {
        x: 4
        color: Theme.muted
        font.pixelSize: Theme.small
        font.weight: Font.Bold
    }
    component Empty: Column {
        property string title: ""
        property string line: ""
        width: parent.width
        topPadding: 40
        spacing: 6
        PlainText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: parent.title
            color: Theme.text
            font.pixelSize: 18
            font.weight: Font.Bold
        }
        PlainText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: parent.line
            color: Theme.muted
        }
    }
    component SmallButton: Button {
        id: small
        property color fill: Theme.accent
        height: 34
        palette.buttonText: "white"
        background: Rectangle { radius: 8; color: small.down ? Qt.darker(small.fill, 1.2) : small.fill }
    }

    PageHeader {
        id: header
        width: parent.width
        title: I18n.tr.t("Уведомления")
        subtitle: (page.requestCount + page.inviteCount) + " " + I18n.tr.t("новых")
    }

    Flickable {
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentHeight: body.implicitHeight + 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: body
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 8

            Row {
                spacing: 8
                Filter { objectName: "filterAll"; key: "all"; text: I18n.tr.t("Все") }
                Filter { objectName: "filterServers"; key: "servers"; text: I18n.tr.t("Серверы"); dot: page.inviteCount > 0 }
            }

            Empty {
                objectName: "allQuiet"
                visible: page.requestCount === 0 && page.inviteCount === 0
                title: I18n.tr.t("Всё спокойно")
                line: I18n.tr.t("Заявки в друзья и приглашения в серверы будут появляться здесь.")
            }
            Empty {
                objectName: "noInvitations"
                visible: page.filter === "servers" && page.inviteCount === 0 && page.requestCount > 0
                title: I18n.tr.t("Приглашений нет")
                line: I18n.tr.t("Когда тебя пригласят на сервер, оно появится здесь.")
            }

            Column {
                objectName: "requestsSection"
                visible: page.filter === "all" && page.requestCount > 0
                width: parent.width
                spacing: 6
                Heading { text: I18n.tr.t("Заявки в друзья") + " · " + page.requestCount }
                Repeater {
                    model: friends.requests
                    delegate: Rectangle {
                        id: request
                        required property string userId
                        required property string name
                        required property string avatar
                        required property string avatarFrame
                        objectName: "request_" + userId
                        width: body.width
                        height: 64
                        radius: 10
                        color: Theme.raised
                        FramedAvatar {
                            id: face
                            x: 10
                            anchors.verticalCenter: parent.verticalCenter
                            size: 40
                            picture: request.avatar
                            name: request.name
                            frameId: request.avatarFrame
                            clickable: true
                            onClicked: Client.store.setViewProfileId(request.userId)
                        }
                        Column {
                            anchors.left: face.right
                            anchors.leftMargin: 10
                            anchors.right: answers.left
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            PlainText { width: parent.width; text: request.name; elide: Text.ElideRight; color: Theme.text; font.weight: Font.DemiBold }
                            PlainText { width: parent.width; text: I18n.tr.t("Хочет добавить тебя в друзья"); elide: Text.ElideRight; color: Theme.muted; font.pixelSize: Theme.small }
                        }
                        Row {
                            id: answers
                            anchors.right: parent.right
                            anchors.rightMargin: 10
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 6
                            SmallButton {
                                objectName: "acceptRequest"
                                text: "✓"
                                Accessible.name: I18n.tr.t("Принять")
                                fill: Theme.success
                                onClicked: friends.accept(request.userId)
                            }
                            SmallButton {
                                objectName: "declineRequest"
                                text: "✕"
                                Accessible.name: I18n.tr.t("Отклонить")
                                fill: Theme.danger
                                onClicked: friends.decline(request.userId)
                            }
                        }
                    }
                }
            }

            Column {
                objectName: "invitationsSection"
                visible: page.inviteCount > 0
                width: parent.width
                spacing: 6
                Heading { text: I18n.tr.t("Приглашения в серверы") + " · " + page.inviteCount }
                Repeater {
                    model: invites.invites
                    delegate: Rectangle {
                        id: invitation
                        required property var modelData
                        objectName: "invitation_" + modelData.invitationId
                        width: body.width
                        height: 64
                        radius: 10
                        color: Theme.raised
                        ServerIconTile {
                            id: serverTile
                            x: 10
                            anchors.verticalCenter: parent.verticalCenter
                            size: 40
                            icon: invitation.modelData.serverIcon || ""
                            name: invitation.modelData.serverName || ""
                        }
                        Column {
                            anchors.left: serverTile.right
                            anchors.leftMargin: 10
                            anchors.right: inviteAnswers.left
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            PlainText {
                                width: parent.width
                                text: invitation.modelData.serverName || I18n.tr.t("Сервер")
                                elide: Text.ElideRight
                                color: Theme.text
                                font.weight: Font.DemiBold
                            }
                            PlainText {
                                width: parent.width
                                text: (invitation.modelData.fromName || "") + " · " + I18n.tr.t("приглашает тебя")
                                elide: Text.ElideRight
                                color: Theme.muted
                                font.pixelSize: Theme.small
                            }
                        }
                        Row {
                            id: inviteAnswers
                            anchors.right: parent.right
                            anchors.rightMargin: 10
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 6
                            SmallButton {
                                objectName: "acceptInvitation"
                                text: I18n.tr.t("Войти")
                                enabled: invites.handling === ""
                                onClicked: invites.accept(invitation.modelData.invitationId)
                            }
                            SmallButton {
                                objectName: "declineInvitation"
                                text: "✕"
                                Accessible.name: I18n.tr.t("Отклонить")
                                fill: Theme.danger
                                enabled: invites.handling === ""
                                onClicked: invites.decline(invitation.modelData.invitationId)
                            }
                        }
                    }
                }
            }
        }
    }
}
