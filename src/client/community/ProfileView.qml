import QtQuick
import QtQuick.Controls.Basic
import Vemra

// A user's profile: banner, framed avatar, the actions for another user ("Написать", "Позвонить",
// the friend button), the name card, the registration tiles, the activity and the medals. A
// spinner while it loads; "Профиль не найден" when it cannot be loaded.
Rectangle {
    id: view
    objectName: "profileView"

    property string userId: typeof Client !== "undefined" ? Client.store.viewProfileId : ""
    // Shown over other views: then it has a close button.
    property bool overlay: true
    readonly property alias model: profile

    // The call with the shown user (the call itself is started by whoever places this view).
    signal callRequested(string dmRoomId)

    color: Theme.content

    // Escape closes the profile shown over other views (layers above it take Escape first).
    Keys.onEscapePressed: event => {
        event.accepted = view.overlay
        if (view.overlay)
            profile.close()
    }

    ProfileModel {
        id: profile
        objectName: "profileModel"
        actions: typeof Client !== "undefined" ? Client.community : null
        userId: view.userId
        onCallRequested: function(dmRoomId) { view.callRequested(dmRoomId) }
    }

    BusyIndicator {
        objectName: "profileSpinner"
        anchors.centerIn: parent
        running: profile.phase === "loading"
        visible: running
    }

    PlainText {
        objectName: "profileMissing"
        anchors.centerIn: parent
        visible: profile.phase === "missing"
        text: I18n.tr.t("Профиль не найден")
        color: Theme.muted
        font.pixelSize: Theme.title
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        visible: profile.phase === "found"
        contentWidth: width
        contentHeight: page.height + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Item {
            id: page
            width: scroller.width
            height: body.y + body.height

            Rectangle {
                id: bannerStrip
                objectName: "profileBanner"
                width: parent.width
                height: 192
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: "#312e81" }
                    GradientStop { position: 1; color: "#5b21b6" }
                }
                Image {
                    anchors.fill: parent
                    visible: profile.banner !== ""
                    source: profile.banner
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                }
            }

            FramedAvatar {
                id: avatar
                objectName: "profileAvatar"
                x: 32
                y: bannerStrip.height - size / 2
                size: 112
                picture: profile.avatar
                name: profile.name
                frameId: profile.avatarFrame
                showStatus: true
                presence: profile.presence
            }

            Row {
                objectName: "profileActions"
                visible: !profile.isSelf
                anchors.right: parent.right
                anchors.rightMargin: 24
                y: bannerStrip.height + 16
                spacing: 8

                Button {
                    objectName: "profileMessage"
                    text: I18n.tr.t("Написать")
                    palette.buttonText: "white"
                    background: Rectangle { radius: 8; color: parent.hovered ? Theme.accentSoft : Theme.accent }
                    onClicked: profile.message()
                }
                Button {
                    objectName: "profileCall"
                    visible: profile.canCall
                    text: I18n.tr.t("Позвонить")
                    palette.buttonText: "white"
                    background: Rectangle { radius: 8; color: parent.hovered ? "#22c55e" : Theme.success }
                    onClicked: profile.call()
                }
                Button {
                    id: friendButton
                    objectName: "profileFriend"
                    text: profile.friendText
                    enabled: !profile.friendBusy && profile.friendState !== "sent"
                    palette.buttonText: Theme.text
                    palette.disabled.buttonText: Theme.muted
                    leftPadding: profile.friendBusy ? 34 : 12
                    background: Rectangle {
                        radius: 8
                        color: profile.friendState === "remove" ? (friendButton.hovered ? "#7f1d1d" : "#451a1a")
                                                                : (friendButton.hovered ? Theme.hover : Theme.raised)
                        border.color: Theme.border
                    }
                    onClicked: profile.toggleFriend()
                    BusyIndicator {
                        objectName: "profileFriendBusy"
                        x: 8
                        anchors.verticalCenter: parent.verticalCenter
                        width: 20
                        height: 20
                        running: profile.friendBusy
                        visible: running
                    }
                }
            }

            Column {
                id: body
                x: 32
                y: avatar.y + avatar.height + 12
                width: parent.width - 64
                spacing: 14

                Column {
                    spacing: 2
                    Row {
                        spacing: 8
                        PlainText {
                            objectName: "profileName"
                            text: profile.name
                            color: Theme.text
                            font.pixelSize: 26
                            font.weight: Font.Bold
                        }
                        BadgeMark {
                            objectName: "profileBadge"
                            anchors.verticalCenter: parent.verticalCenter
                            badge: profile.badge
                            size: 20
                        }
                    }
                    PlainText {
                        objectName: "profileNickname"
                        text: profile.name
                        color: Theme.muted
                        font.pixelSize: Theme.body
                    }
                }

                // One tile: a heading and its content.
                component Tile: Rectangle {
                    default property alias content: inner.data
                    property string heading: ""
                    width: body.width
                    height: inner.implicitHeight + 44
                    radius: 10
                    color: Theme.raised
                    border.color: Theme.border
                    PlainText {
                        x: 16
                        y: 12
                        text: parent.heading
                        color: Theme.muted
                        font.pixelSize: Theme.small
                        font.weight: Font.DemiBold
                        font.capitalization: Font.AllUppercase
                    }
                    Column {
                        id: inner
                        x: 16
                        y: 32
                        width: parent.width - 32
                        spacing: 6
                    }
                }

                Tile {
                    heading: I18n.tr.t("На VEMRA с")
                    PlainText {
                        objectName: "profileJoined"
                        text: profile.joinedDate
                        color: Theme.text
                        font.pixelSize: Theme.body
                    }
                }

                Tile {
                    heading: I18n.tr.t("Обо мне")
                    PlainText {
                        objectName: "profileAbout"
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: profile.aboutLine
                        color: Theme.text
                        font.pixelSize: Theme.body
                    }
                }

                Tile {
                    heading: I18n.tr.t("Активность")
                    Row {
                        spacing: 8
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 10
                            height: 10
                            radius: 5
                            color: AvatarStyle.dotColor(profile.presence)
                        }
                        PlainText {
                            objectName: "profileStatus"
                            text: profile.statusText
                            color: Theme.text
                            font.pixelSize: Theme.body
                        }
                    }
                    PlainText {
                        objectName: "profileActivity"
                        visible: profile.activityText !== ""
                        text: profile.activityText
                        color: Theme.online
                        font.pixelSize: Theme.body
                    }
                }

                Tile {
                    heading: I18n.tr.t("Медали")
                    PlainText {
                        objectName: "profileNoMedals"
                        visible: profile.medals.length === 0
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: I18n.tr.t("Медали ещё не заработаны — они выдаются за активность: сообщения, голосовые, создание серверов.")
                        color: Theme.muted
                        font.pixelSize: Theme.small + 1
                    }
                    Flow {
                        width: parent.width
                        spacing: 6
                        visible: profile.medals.length > 0
                        Repeater {
                            model: profile.medals
                            Rectangle {
                                required property var modelData
                                objectName: "medal-" + modelData.id
                                readonly property string tip: modelData.tooltip
                                height: 30
                                width: medalRow.implicitWidth + 20
                                radius: 15
                                color: modelData.earned ? Theme.selected : Theme.content
                                border.color: modelData.earned ? Theme.accent : Theme.border
                                opacity: modelData.earned ? 1 : 0.5
                                Row {
                                    id: medalRow
                                    anchors.centerIn: parent
                                    spacing: 6
                                    PlainText {
                                        text: EmojiFont.shaped(modelData.emoji)
                                        font.family: EmojiFont.family
                                        font.pixelSize: Theme.body
                                    }
                                    PlainText {
                                        text: modelData.name
                                        color: modelData.earned ? Theme.text : Theme.faint
                                        font.pixelSize: Theme.small + 1
                                        anchors.verticalCenter: parent.verticalCenter
                                    }
                                }
                                HoverHandler { id: medalHover }
                                PlainToolTip {
                                    visible: medalHover.hovered && text.length > 0
                                    delay: 300
                                    text: tip
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    Button {
        objectName: "profileClose"
        visible: view.overlay
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 12
        width: 36
        height: 36
        text: "✕"
        palette.buttonText: "white"
        background: Rectangle { radius: 18; color: parent.hovered ? "#99000000" : "#66000000" }
        onClicked: profile.close()
    }
}
