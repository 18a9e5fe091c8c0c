import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Vemra

// The server rail at the window's left edge: home, invitations, discovery, the folders and servers,
// then the buttons that make a folder or a server. A right click on a server opens its menu; a
// folder's menu opens from its corner button or a right click.
Rectangle {
    id: rail
    objectName: "serverRail"

    // 72 pixels with 48-pixel buttons from a window width of 768, else 56 with 40.
    property bool wide: true
    readonly property int buttonSize: wide ? 48 : 40

    implicitWidth: wide ? 72 : 56
    color: Theme.rail

    ServerRailModel {
        id: servers
        client: Client
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.topMargin: 12
        anchors.bottomMargin: 12
        spacing: 8

        RailButton {
            objectName: "homeButton"
            Layout.alignment: Qt.AlignHCenter
            size: rail.buttonSize
            iconName: "friends"
            title: I18n.tr.t("Друзья")
            highlighted: servers.homeActive
            badgeText: servers.homeBadge
            onClicked: Client.store.setActiveServer("")
        }
        RailButton {
            objectName: "invitesButton"
            Layout.alignment: Qt.AlignHCenter
            size: rail.buttonSize
            iconName: "mail"
            title: I18n.tr.t("Приглашения в серверы")
            badgeText: servers.invitationBadge
            onClicked: ServerOverlays.openInvites()
        }
        RailButton {
            objectName: "discoveryButton"
            Layout.alignment: Qt.AlignHCenter
            size: rail.buttonSize
            iconName: "compass"
            title: I18n.tr.t("Обзор серверов")
            onClicked: ServerOverlays.openDiscovery()
        }

        RailDivider {}

        // Every row made, so the rows' own heights (folder heads are lower than server tiles) give
        // the exact height the list asks for.
        Flickable {
            id: serverList
            objectName: "serverList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            // As tall as its rows when they fit (the filler below takes the rest), else what is left.
            Layout.preferredHeight: contentHeight
            Layout.maximumHeight: contentHeight
            contentHeight: places.implicitHeight
            // Scrolled only when the rows do not fit.
            interactive: contentHeight > height
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: places
                width: serverList.width
                Repeater {
                    model: servers
                    delegate: RailPlace {
                        size: rail.buttonSize
                        railWidth: rail.width
                        onFolderMenuRequested: (folderId, name, at, x, y) => folderMenu.openFor(folderId, name, at, x, y)
                        onServerMenuRequested: (serverId, name, at, x, y) => serverMenu.openFor(serverId, name, at, x, y)
                    }
                }
            }
        }

        RailDivider {}

        RailButton {
            objectName: "newFolderButton"
            Layout.alignment: Qt.AlignHCenter
            size: rail.buttonSize
            iconName: "folderPlus"
            title: I18n.tr.t("Новая папка")
            onClicked: ServerOverlays.prompt(I18n.tr.t("Название папки:"), "", name => Client.servers.addFolder(name))
        }
        RailButton {
            objectName: "createServerButton"
            Layout.alignment: Qt.AlignHCenter
            size: rail.buttonSize
            iconName: "plus"
            title: I18n.tr.t("Создать сервер")
            onClicked: ServerOverlays.openCreateServer()
        }
        Item {
            Layout.fillHeight: true
        }
    }

    Menu {
        id: folderMenu
        objectName: "folderMenu"
        property string folderId: ""
        property string folderName: ""

        function openFor(id, name, at, x, y) {
            folderId = id
            folderName = name
            popup(at, x, y)
        }

        MenuItem {
            objectName: "renameFolder"
            text: I18n.tr.t("Переименовать")
            onTriggered: {
                const id = folderMenu.folderId
                ServerOverlays.prompt(I18n.tr.t("Название папки:"), folderMenu.folderName,
                                      name => Client.servers.renameFolder(id, name))
            }
        }
        MenuItem {
            objectName: "deleteFolder"
            text: I18n.tr.t("Удалить папку")
            onTriggered: Client.servers.deleteFolder(folderMenu.folderId)
        }
    }

    Menu {
        id: serverMenu
        objectName: "serverMenu"
        property string serverId: ""
        property string serverName: ""
        property bool owner: false
        property bool muted: false
        property string folderId: ""

        function openFor(id, name, at, x, y) {
            serverId = id
            serverName = name
            owner = Client.servers.ownsServer(id)
            muted = servers.isMuted(id)
            folderId = Client.servers.folderOfServer(id)
            popup(at, x, y)
        }

        MenuItem {
            objectName: "serverSettings"
            text: I18n.tr.t("Настройки сервера")
            onTriggered: ServerOverlays.openServerSettings(serverMenu.serverId)
        }
        MenuItem {
            objectName: "toggleServerMuted"
            text: I18n.tr.t(serverMenu.muted ? "Включить уведомления" : "Отключить уведомления")
            onTriggered: servers.toggleMuted(serverMenu.serverId)
        }
        MenuItem {
            objectName: "deleteServer"
            visible: serverMenu.owner
            height: visible ? implicitHeight : 0
            text: I18n.tr.t("Удалить сервер")
            onTriggered: {
                const id = serverMenu.serverId
                ServerOverlays.confirm(deleteServerQuestion(serverMenu.serverName), () => {
                    Client.store.setActiveServer("")
                    Client.servers.requestDeleteServer(id)
                })
            }
        }
        Menu {
            id: moveMenu
            objectName: "moveToFolderMenu"
            title: I18n.tr.t("Переместить в папку")

            Instantiator {
                model: servers.folders
                delegate: MenuItem {
                    required property var modelData
                    objectName: "moveTo_" + modelData.folderId
                    text: (serverMenu.folderId === modelData.folderId ? "✓ " : "") + modelData.name
                    onTriggered: Client.servers.chooseFolder(serverMenu.serverId, modelData.folderId)
                }
                onObjectAdded: (index, item) => moveMenu.insertItem(index, item)
                onObjectRemoved: (index, item) => moveMenu.removeItem(item)
            }
            MenuItem {
                objectName: "moveToNewFolder"
                text: I18n.tr.t("Новая папка…")
                onTriggered: {
                    const id = serverMenu.serverId
                    ServerOverlays.prompt(I18n.tr.t("Название новой папки:"), "",
                                          name => Client.servers.moveServerToNewFolder(id, name))
                }
            }
        }
    }

    // "Вы уверены, что хотите удалить сервер "name"? Это действие необратимо."
    function deleteServerQuestion(name) {
        return I18n.tr.t("Вы уверены, что хотите удалить сервер") + " \"" + name + "\"? "
            + I18n.tr.t("Это действие необратимо") + "."
    }

    component RailDivider: Rectangle {
        Layout.alignment: Qt.AlignHCenter
        implicitWidth: rail.buttonSize - 16
        implicitHeight: 2
        radius: 1
        color: Theme.border
    }
}
