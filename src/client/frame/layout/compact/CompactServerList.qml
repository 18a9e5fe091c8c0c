import QtQuick
import QtQuick.Controls.Basic
import Vemra

// The compact channels tab's first page: the user's folders and servers. A tap on a server opens
// its page without making it the active server; a folder row folds or unfolds it. Below the list:
// creating a server (a bottom sheet), discovery and joining by link.
Rectangle {
    id: page
    objectName: "compactServerList"

    required property CompactScreenModel screen

    signal serverOpened(string serverId)
    signal joinByLinkRequested()

    color: Theme.content

    ServerRailModel {
        id: servers
        client: Client
    }

    Component.onCompleted: if (Client.store.signedIn) page.screen.refreshServers()

    component RoundButton_: AbstractButton {
        id: round
        property string iconName: ""
        property string badgeText: ""
        width: 40
        height: 40
        hoverEnabled: true
        Accessible.name: text
        Keys.onReturnPressed: clicked()
        background: Rectangle {
            radius: 20
            color: round.hovered || round.visualFocus ? Theme.hover : Theme.raised
            border.color: Theme.border
        }
        contentItem: Item {
            Icon { anchors.centerIn: parent; name: round.iconName; size: 20; color: Theme.text }
            CountBadge {
                x: parent.width - width + 4
                y: -4
                text: round.badgeText
            }
        }
    }
    component WideButton: AbstractButton {
        id: wideButton
        property string iconName: ""
        width: parent ? parent.width : 0
        height: 46
        hoverEnabled: true
        Accessible.name: text
        Keys.onReturnPressed: clicked()
        background: Rectangle {
            radius: 10
            color: wideButton.hovered || wideButton.visualFocus ? Theme.hover : Theme.raised
            border.color: Theme.border
        }
        contentItem: Row {
            leftPadding: 14
            spacing: 10
            Icon { anchors.verticalCenter: parent.verticalCenter; name: wideButton.iconName; size: 18; color: Theme.accentSoft }
            PlainText {
                anchors.verticalCenter: parent.verticalCenter
                text: wideButton.text
                color: Theme.text
                font.weight: Font.DemiBold
            }
        }
    }

    PageHeader {
        id: header
        width: parent.width
        title: "VEMRA"
        subtitle: I18n.tr.t("Твои серверы")
        onTitleClicked: FrameOverlays.openSettings()

        RoundButton_ {
            objectName: "compactInvites"
            iconName: "mail"
            text: I18n.tr.t("Приглашения в серверы")
            badgeText: servers.invitationBadge
            onClicked: ServerOverlays.openInvites()
        }
        RoundButton_ {
            objectName: "compactDiscovery"
            iconName: "compass"
            text: I18n.tr.t("Обзор серверов")
            onClicked: ServerOverlays.openDiscovery()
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
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 6

            Column {
                objectName: "noServers"
                visible: servers.count === 0
                width: parent.width
                spacing: 8
                topPadding: 24
                bottomPadding: 12
                PlainText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: I18n.tr.t("Здесь пока пусто")
                    color: Theme.text
                    font.pixelSize: 18
                    font.weight: Font.Bold
                }
                PlainText {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: I18n.tr.t("Создай свой сервер или найди сообщество по интересам.")
                    color: Theme.muted
                }
            }

            Repeater {
                model: servers
                delegate: AbstractButton {
                    id: entry
                    required property string serverId
                    required property string name
                    required property var model
                    required property string badge
                    required property bool isFolder
                    required property string folderId
                    required property bool collapsed
                    required property int count
                    required property int channelCount
                    required property string compactUnreadText
                    required property string tileName

                    objectName: isFolder ? "compactFolder_" + folderId : "compactServer_" + serverId
                    width: body.width
                    height: isFolder ? 40 : 62
                    leftPadding: isFolder ? 6 : (folderId !== "" ? 22 : 6)
                    hoverEnabled: true
                    text: name
                    Accessible.name: text
                    Keys.onReturnPressed: clicked()
                    onClicked: isFolder ? Client.servers.toggleFolderCollapsed(folderId) : page.serverOpened(serverId)

                    background: Rectangle {
                        radius: 10
                        color: entry.hovered || entry.visualFocus ? Theme.hover : entry.isFolder ? "transparent" : Theme.raised
                    }
                    contentItem: Item {
                        // A folder: its icon, name and count; it folds and unfolds.
                        Row {
                            visible: entry.isFolder
                            anchors.verticalCenter: parent.verticalCenter
                            x: 6
                            spacing: 8
                            Icon {
                                anchors.verticalCenter: parent.verticalCenter
                                name: "chevronDown"
                                size: 14
                                rotation: entry.collapsed ? -90 : 0
                                color: Theme.muted
                            }
                            Icon { anchors.verticalCenter: parent.verticalCenter; name: "folderPlus"; size: 18; color: Theme.muted }
                            PlainText {
                                anchors.verticalCenter: parent.verticalCenter
                                text: entry.name + " (" + entry.count + ")"
                                color: Theme.muted
                                font.weight: Font.DemiBold
                            }
                        }
                        // A server: its tile, name and badge mark, channel count, unread badge, arrow.
                        ServerIconTile {
                            id: tile
                            visible: !entry.isFolder
                            anchors.verticalCenter: parent.verticalCenter
                            x: 6
                            size: 44
                            icon: entry.model.icon
                            name: entry.tileName
                        }
                        Column {
                            visible: !entry.isFolder
                            anchors.left: tile.right
                            anchors.leftMargin: 12
                            anchors.right: unread.left
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 2
                            Row {
                                spacing: 4
                                width: parent.width
                                PlainText {
                                    text: entry.name
                                    width: Math.min(implicitWidth, parent.width - 20)
                                    elide: Text.ElideRight
                                    color: Theme.text
                                    font.pixelSize: 15
                                    font.weight: Font.DemiBold
                                }
                                BadgeMark {
                                    anchors.verticalCenter: parent.verticalCenter
                                    badge: entry.badge
                                    size: 14
                                }
                            }
                            PlainText {
                                objectName: "channelCount"
                                text: entry.channelCount + " " + I18n.tr.t(entry.channelCount === 1 ? "канал" : "каналов")
                                color: Theme.muted
                                font.pixelSize: Theme.small
                            }
                        }
                        CountBadge {
                            id: unread
                            visible: !entry.isFolder && text !== ""
                            anchors.right: arrow.left
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            text: entry.compactUnreadText
                        }
                        Icon {
                            id: arrow
                            visible: !entry.isFolder
                            anchors.right: parent.right
                            anchors.rightMargin: 10
                            anchors.verticalCenter: parent.verticalCenter
                            name: "chevronRight"
                            size: 18
                            color: Theme.faint
                        }
                    }
                }
            }

            Item { width: 1; height: 8 }
            WideButton {
                objectName: "compactCreateServer"
                iconName: "plus"
                text: I18n.tr.t("Создать сервер")
                onClicked: createSheet.open()
            }
            WideButton {
                objectName: "compactFindServer"
                iconName: "compass"
                text: I18n.tr.t("Найти сервер")
                onClicked: ServerOverlays.openDiscovery()
            }
            WideButton {
                objectName: "compactJoinByLink"
                iconName: "mail"
                text: I18n.tr.t("Вступить по ссылке")
                onClicked: page.joinByLinkRequested()
            }
        }
    }

    // "Создать сервер" as a bottom sheet.
    Popup {
        id: createSheet
        objectName: "createServerSheet"
        width: page.width
        y: page.height - height
        modal: true
        focus: true
        padding: 16
        onOpened: {
            sheetName.text = ""
            sheetName.forceActiveFocus()
        }
        background: Rectangle { color: Theme.raised; radius: 16; border.color: Theme.border }
        contentItem: Column {
            spacing: 10
            PlainText {
                text: I18n.tr.t("Создать сервер")
                color: Theme.text
                font.pixelSize: 18
                font.weight: Font.Bold
            }
            PlainText {
                text: I18n.tr.t("Автоматически создаётся текстовый и голосовой канал")
                color: Theme.muted
                font.pixelSize: Theme.small
            }
            TextField {
                id: sheetName
                objectName: "createServerSheetName"
                width: parent.width
                placeholderText: I18n.tr.t("Название сервера...")
                placeholderTextColor: Theme.faint
                color: Theme.text
                cursorDelegate: Caret { }
                onAccepted: create.clicked()
                background: Rectangle { radius: 8; color: Theme.content; border.color: sheetName.activeFocus ? Theme.accent : Theme.border }
            }
            Row {
                spacing: 8
                anchors.right: parent.right
                Button {
                    text: I18n.tr.t("Отмена")
                    onClicked: createSheet.close()
                }
                Button {
                    id: create
                    objectName: "createServerSheetSubmit"
                    text: I18n.tr.t("Создать")
                    enabled: sheetName.text.trim() !== ""
                    onClicked: {
                        Client.servers.requestCreateServer(sheetName.text.trim(), "")
                        createSheet.close()
                    }
                }
            }
        }
    }
}
