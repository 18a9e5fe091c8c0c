import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Vemra

// The server rail at the window's left edge: home, invitations, discovery, the servers, then the
// buttons that make a folder or a server.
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
        // The invitations and discovery dialogs open from here once they exist.
        RailButton {
            objectName: "invitesButton"
            Layout.alignment: Qt.AlignHCenter
            size: rail.buttonSize
            iconName: "mail"
            title: I18n.tr.t("Приглашения в серверы")
            badgeText: servers.invitationBadge
        }
        RailButton {
            objectName: "discoveryButton"
            Layout.alignment: Qt.AlignHCenter
            size: rail.buttonSize
            iconName: "compass"
            title: I18n.tr.t("Обзор серверов")
        }

        RailDivider {}

        // Folders take their place above the servers in no folder once the rail draws them.
        ListView {
            id: serverList
            objectName: "serverList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.maximumHeight: contentHeight
            clip: true
            spacing: 0
            boundsBehavior: Flickable.StopAtBounds
            model: servers
            delegate: ServerTile {
                size: rail.buttonSize
                railWidth: rail.width
            }
        }

        RailDivider {}

        // The folder and server dialogs open from here once they exist.
        RailButton {
            objectName: "newFolderButton"
            Layout.alignment: Qt.AlignHCenter
            size: rail.buttonSize
            iconName: "folderPlus"
            title: I18n.tr.t("Новая папка")
        }
        RailButton {
            objectName: "createServerButton"
            Layout.alignment: Qt.AlignHCenter
            size: rail.buttonSize
            iconName: "plus"
            title: I18n.tr.t("Создать сервер")
        }
        Item {
            Layout.fillHeight: true
        }
    }

    component RailDivider: Rectangle {
        Layout.alignment: Qt.AlignHCenter
        implicitWidth: rail.buttonSize - 16
        implicitHeight: 2
        radius: 1
        color: Theme.border
    }
}
