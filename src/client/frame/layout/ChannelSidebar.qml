import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Vemra

// The channel sidebar: the header, the active server's channels in three sections (or, at home,
// the side list of friends and conversations), and the user panel at the foot.
Rectangle {
    id: sidebar
    objectName: "channelSidebar"

    implicitWidth: 288 // 18 rem
    color: Theme.sidebar

    // "Вступить по ссылке": the join-by-link dialog answers this.
    signal joinByLinkRequested()

    ChannelSidebarModel {
        id: channels
        client: Client
    }

    // The message search, made anew on every opening so it keeps nothing once closed.
    function openSearch() {
        searchPlace.active = true
        searchPlace.item.open()
    }
    function dropSearch() {
        searchPlace.active = false
    }

    Loader {
        id: searchPlace
        objectName: "searchPlace"
        active: false
        sourceComponent: SearchDialog {
            // Not from inside the dialog's own signal: it is destroyed a moment later.
            onClosed: Qt.callLater(sidebar.dropSearch)
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            id: header
            objectName: "sidebarHeader"
            Layout.fillWidth: true
            Layout.preferredHeight: 48
            color: headerMouse.containsMouse && channels.hasServer ? Theme.hover : "transparent"

            // The server's menu: invite (for those who manage channels), settings, leave.
            MouseArea {
                id: headerMouse
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: channels.hasServer ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: if (channels.hasServer) headerMenu.popup(header, 8, header.height)
            }

            Menu {
                id: headerMenu
                objectName: "serverHeaderMenu"
                MenuItem {
                    objectName: "headerInviteFriends"
                    visible: channels.managesChannels
                    height: visible ? implicitHeight : 0
                    text: I18n.tr.t("Пригласить друзей")
                    onTriggered: ServerOverlays.openInviteFriends(channels.serverId)
                }
                MenuItem {
                    objectName: "headerServerSettings"
                    text: I18n.tr.t("Настройки сервера")
                    onTriggered: ServerOverlays.openServerSettings(channels.serverId)
                }
                MenuItem {
                    objectName: "headerLeaveServer"
                    text: I18n.tr.t("Покинуть сервер")
                    onTriggered: Client.servers.requestLeaveServer(channels.serverId)
                }
            }

            Row {
                anchors.left: parent.left
                anchors.leftMargin: 14
                anchors.right: headerButtons.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6

                PlainText {
                    id: title
                    objectName: "sidebarTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, parent.width - (mark.visible ? mark.width + 6 : 0))
                    text: channels.hasServer ? channels.serverName : I18n.tr.t("Личные сообщения")
                    elide: Text.ElideRight
                    color: Theme.text
                    font.pixelSize: 15
                    font.weight: Font.Bold
                }
                BadgeMark {
                    id: mark
                    anchors.verticalCenter: parent.verticalCenter
                    badge: channels.hasServer ? channels.serverBadge : ""
                }
            }

            Row {
                id: headerButtons
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2

                // In a server: the message search, starting in the server's scope.
                AbstractButton {
                    id: searchButton
                    objectName: "searchButton"
                    visible: channels.hasServer
                    text: I18n.tr.t("Поиск сообщений")
                    onClicked: sidebar.openSearch()
                    hoverEnabled: true
                    implicitWidth: 28
                    implicitHeight: 28
                    Accessible.name: text
                    background: Rectangle {
                        radius: 6
                        color: searchButton.hovered ? Theme.selected : "transparent"
                    }
                    contentItem: Item {
                        Icon {
                            anchors.centerIn: parent
                            name: "search"
                            size: 16
                            color: searchButton.hovered ? Theme.text : Theme.muted
                        }
                    }
                    ToolTip.visible: hovered
                    ToolTip.delay: 300
                    ToolTip.text: text
                }
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: channels.hasServer
                    name: "chevronDown"
                    size: 16
                    color: Theme.muted
                }
            }

            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Theme.border
            }
        }

        Image {
            objectName: "serverBanner"
            Layout.fillWidth: true
            Layout.preferredHeight: 96 // 6 rem
            visible: channels.hasServer && channels.banner.length > 0
            source: visible ? channels.banner : ""
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
        }

        Flickable {
            id: body
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentHeight: content.implicitHeight + 16
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                policy: ScrollBar.AsNeeded
            }

            Column {
                id: content
                x: 8
                y: 8
                width: body.width - 16
                spacing: 8

                SidebarSection {
                    objectName: "textSection"
                    width: parent.width
                    visible: channels.hasServer
                    title: I18n.tr.t("Текстовые каналы")
                    model: channels.textChannels
                    serverId: channels.serverId
                    channelType: "text"
                    manages: channels.managesChannels
                    placeholder: I18n.tr.t("название-канала")
                }
                // The people in each voice channel join these rows with the voice session.
                SidebarSection {
                    objectName: "voiceSection"
                    width: parent.width
                    visible: channels.hasServer
                    title: I18n.tr.t("Голосовые каналы")
                    model: channels.voiceChannels
                    serverId: channels.serverId
                    channelType: "voice"
                    manages: channels.managesChannels
                    placeholder: I18n.tr.t("Голосовой...")
                }
                SidebarSection {
                    objectName: "forumSection"
                    width: parent.width
                    visible: channels.hasServer && channels.showForums
                    title: I18n.tr.t("Форумы")
                    model: channels.forumChannels
                    serverId: channels.serverId
                    channelType: "forum"
                    manages: channels.managesChannels
                    placeholder: I18n.tr.t("Форум (например, обсуждения)")
                    addTooltip: I18n.tr.t("Создать форум")
                }

                // At home: the friends view, joining by link, and the conversations below their
                // heading.
                Column {
                    objectName: "homeList"
                    width: parent.width
                    visible: !channels.hasServer
                    spacing: 8

                    ItemDelegate {
                        id: friendsButton
                        objectName: "friendsButton"
                        width: parent.width
                        height: 40
                        leftPadding: 10
                        highlighted: Client.store.activeRoom === ""
                        hoverEnabled: true
                        text: I18n.tr.t("Друзья")
                        onClicked: Client.store.setActiveRoom("")
                        background: Rectangle {
                            radius: 6
                            color: friendsButton.highlighted ? Theme.selected
                                : friendsButton.hovered ? Theme.hover : "transparent"
                        }
                        contentItem: Row {
                            spacing: 10
                            Icon {
                                anchors.verticalCenter: parent.verticalCenter
                                name: "friends"
                                size: 20
                                color: friendsButton.highlighted ? Theme.text : Theme.muted
                            }
                            PlainText {
                                anchors.verticalCenter: parent.verticalCenter
                                text: friendsButton.text
                                color: friendsButton.highlighted ? Theme.text : Theme.muted
                                font.pixelSize: 15
                                font.weight: Font.DemiBold
                            }
                        }
                    }

                    ItemDelegate {
                        id: joinButton
                        objectName: "joinByLinkButton"
                        width: parent.width
                        height: 36
                        leftPadding: 10
                        hoverEnabled: true
                        text: I18n.tr.t("Вступить по ссылке")
                        onClicked: sidebar.joinByLinkRequested()
                        background: Rectangle {
                            radius: 6
                            color: joinButton.hovered ? Theme.hover : "transparent"
                        }
                        contentItem: Row {
                            spacing: 10
                            Icon {
                                anchors.verticalCenter: parent.verticalCenter
                                name: "plus"
                                size: 18
                                color: joinButton.hovered ? Theme.text : Theme.muted
                            }
                            PlainText {
                                anchors.verticalCenter: parent.verticalCenter
                                text: joinButton.text
                                color: joinButton.hovered ? Theme.text : Theme.muted
                                font.pixelSize: Theme.body
                                font.weight: Font.Medium
                            }
                        }
                    }

                    Item {
                        width: parent.width
                        height: 26

                        PlainText {
                            objectName: "dmHeading"
                            anchors.left: parent.left
                            anchors.leftMargin: 10
                            anchors.verticalCenter: parent.verticalCenter
                            text: I18n.tr.t("Личные сообщения").toUpperCase()
                            color: Theme.faint
                            font.pixelSize: 11
                            font.weight: Font.Bold
                            font.letterSpacing: 0.6
                        }
                        AbstractButton {
                            id: dmSearchButton
                            objectName: "dmSearchButton"
                            anchors.right: parent.right
                            anchors.rightMargin: 4
                            anchors.verticalCenter: parent.verticalCenter
                            text: I18n.tr.t("Поиск по личным сообщениям")
                            hoverEnabled: true
                            implicitWidth: 24
                            implicitHeight: 24
                            Accessible.name: text
                            onClicked: sidebar.openSearch()
                            background: Rectangle {
                                radius: 6
                                color: dmSearchButton.hovered ? Theme.selected : "transparent"
                            }
                            contentItem: Item {
                                Icon {
                                    anchors.centerIn: parent
                                    name: "search"
                                    size: 14
                                    color: dmSearchButton.hovered ? Theme.text : Theme.muted
                                }
                            }
                            ToolTip.visible: hovered
                            ToolTip.delay: 300
                            ToolTip.text: text
                        }
                    }

                    DmList {
                        width: parent.width
                    }
                }
            }
        }

        VoiceStatusBar {
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
        }

        UserPanel {
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
        }
    }
}
