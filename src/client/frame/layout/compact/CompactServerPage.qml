import QtQuick
import QtQuick.Controls.Basic
import Vemra

// One server's page on the compact channels tab: header with the way back, the channel counts,
// the members and (for an owner or moderator) the server settings; the banner; then its text
// channels, forums and voice channels. A tap on a channel opens it (a voice channel is joined).
Rectangle {
    id: page
    objectName: "compactServerPage"

    required property CompactScreenModel screen
    required property string serverId

    signal backRequested()
    signal membersRequested()

    color: Theme.content

    ChannelSidebarModel {
        id: sidebar
        client: Client
        pageServerId: page.serverId
    }

    Component.onCompleted: page.screen.refreshServerMembers(page.serverId)

    PageHeader {
        id: header
        width: parent.width
        showBack: true
        title: sidebar.serverName
        titleBadge: sidebar.serverBadge
        // Followed through the counts and the language it is made of.
        subtitle: I18n.tr.revision, sidebar.textChannels.count, sidebar.voiceChannels.count,
            sidebar.forumChannels.count, page.screen.serverPageSubtitle(page.serverId)
        onBackRequested: page.backRequested()

        AbstractButton {
            id: members
            objectName: "compactMembers"
            width: 40
            height: 40
            text: I18n.tr.t("Участники")
            Accessible.name: text
            onClicked: page.membersRequested()
            Keys.onReturnPressed: clicked()
            background: Rectangle { radius: 20; color: members.down || members.visualFocus ? Theme.hover : Theme.raised; border.color: Theme.border }
            contentItem: Item { Icon { anchors.centerIn: parent; name: "friends"; size: 20; color: Theme.text } }
        }
        AbstractButton {
            id: serverSettings
            objectName: "compactServerSettings"
            visible: sidebar.baseRole === "owner" || sidebar.baseRole === "moderator"
            width: 40
            height: 40
            text: I18n.tr.t("Настройки сервера")
            Accessible.name: text
            onClicked: ServerOverlays.openServerSettings(page.serverId)
            Keys.onReturnPressed: clicked()
            background: Rectangle { radius: 20; color: serverSettings.down || serverSettings.visualFocus ? Theme.hover : Theme.raised; border.color: Theme.border }
            contentItem: Item { Icon { anchors.centerIn: parent; name: "settings"; size: 20; color: Theme.text } }
        }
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
            width: parent.width
            spacing: 4

            Image {
                objectName: "compactBanner"
                visible: sidebar.banner !== ""
                width: parent.width
                height: visible ? 80 : 0
                source: visible ? sidebar.banner : ""
                fillMode: Image.PreserveAspectCrop
                asynchronous: true
                clip: true
            }

            Column {
                objectName: "noChannels"
                visible: sidebar.textChannels.count + sidebar.voiceChannels.count + sidebar.forumChannels.count === 0
                width: parent.width
                topPadding: 32
                spacing: 6
                PlainText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: I18n.tr.t("Каналов пока нет")
                    color: Theme.text
                    font.pixelSize: 16
                    font.weight: Font.Bold
                }
                PlainText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: I18n.tr.t("Создай первый канал в настройках сервера.")
                    color: Theme.muted
                }
            }

            Section { title: I18n.tr.t("Текстовые каналы"); model: sidebar.textChannels; iconName: "hash" }
            Section { title: I18n.tr.t("Форумы"); model: sidebar.forumChannels; iconName: "forum" }
            Section { title: I18n.tr.t("Голосовые каналы"); model: sidebar.voiceChannels; iconName: "voice" }
        }
    }

    component Section: Column {
        id: section
        property string title: ""
        property alias model: rows.model
        property string iconName: "hash"
        visible: rows.count > 0
        width: body.width
        topPadding: 10
        spacing: 2
        PlainText {
            x: 16
            text: section.title.toUpperCase()
            color: Theme.faint
            font.pixelSize: 11
            font.weight: Font.Bold
            font.letterSpacing: 0.6
        }
        Repeater {
            id: rows
            delegate: AbstractButton {
                id: channel
                required property string channelId
                required property string name
                required property string badgeText
                required property bool active
                objectName: "compactChannel_" + channelId
                x: 8
                width: section.width - 16
                height: 46
                text: name
                hoverEnabled: true
                Accessible.name: text
                onClicked: Client.store.openChannel(channelId)
                Keys.onReturnPressed: clicked()
                background: Rectangle {
                    radius: 8
                    color: channel.active ? Theme.selected : channel.hovered || channel.visualFocus ? Theme.hover : "transparent"
                }
                contentItem: Item {
                    Icon {
                        id: kind
                        x: 8
                        anchors.verticalCenter: parent.verticalCenter
                        name: section.iconName
                        size: 18
                        color: channel.active ? Theme.text : Theme.muted
                    }
                    PlainText {
                        anchors.left: kind.right
                        anchors.leftMargin: 10
                        anchors.right: badge.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        text: channel.name
                        elide: Text.ElideRight
                        color: channel.active || channel.badgeText !== "" ? Theme.text : Theme.muted
                        font.pixelSize: 15
                        font.weight: channel.badgeText !== "" ? Font.DemiBold : Font.Normal
                    }
                    CountBadge {
                        id: badge
                        anchors.right: parent.right
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        text: channel.badgeText
                    }
                }
            }
        }
    }
}
