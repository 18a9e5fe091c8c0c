import QtQuick
import QtQuick.Controls.Basic
import Vemra

// "Приглашения в серверы": the invitations friends sent, each with "Принять" and "Отклонить".
// Opening it asks the service for the list; accepting opens the joined server and closes the
// dialog. Opened from the rail's invitations button through ServerOverlays.
DialogLayer {
    id: dialog
    objectName: "serverInvitesDialog"
    boxName: "serverInvitesBox"
    boxWidth: 460
    boxHeight: form.implicitHeight

    function open() {
        inbox.refresh()
        show()
        forceActiveFocus()
    }

    Connections {
        target: ServerOverlays
        function onInvitesRequested() { dialog.open() }
    }

    ServerInvitesModel {
        id: inbox
        actions: typeof Client !== "undefined" ? Client.servers : null
        onAccepted: dialog.close()
    }

    Column {
        id: form
        width: parent.width
        spacing: 12

        PlainText {
            text: I18n.tr.t("Приглашения в серверы")
            color: Theme.text
            font.pixelSize: Theme.title + 2
            font.weight: Font.DemiBold
        }
        PlainText {
            text: I18n.tr.t("Друзья зовут тебя на свои серверы")
            color: Theme.muted
            font.pixelSize: Theme.small + 1
        }

        Column {
            objectName: "invitesEmpty"
            visible: inbox.invites.length === 0
            width: parent.width
            topPadding: 12
            bottomPadding: 12
            spacing: 4
            PlainText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: I18n.tr.t("Приглашений пока нет")
                color: Theme.text
                font.weight: Font.DemiBold
            }
            PlainText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: I18n.tr.t("Когда друг пригласит тебя на сервер, оно появится здесь.")
                color: Theme.muted
                font.pixelSize: Theme.small + 1
            }
        }

        Repeater {
            model: inbox.invites
            delegate: Rectangle {
                id: entry
                required property var modelData
                readonly property bool busy: inbox.handling === modelData.invitationId
                objectName: "invite_" + modelData.invitationId
                width: form.width
                height: 64
                radius: 8
                color: Theme.content
                border.color: Theme.border

                Row {
                    anchors.left: parent.left
                    anchors.leftMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 10
                    FramedAvatar {
                        anchors.verticalCenter: parent.verticalCenter
                        picture: entry.modelData.fromAvatar
                        name: entry.modelData.fromName
                        size: 36
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        PlainText {
                            text: entry.modelData.fromName
                            color: Theme.text
                            font.weight: Font.DemiBold
                        }
                        Row {
                            spacing: 6
                            ServerIconTile {
                                size: 18
                                icon: entry.modelData.serverIcon
                                name: entry.modelData.serverName
                            }
                            PlainText {
                                objectName: "inviteText"
                                text: I18n.tr.t("приглашает на сервер") + " «" + entry.modelData.serverName + "»"
                                color: Theme.muted
                                font.pixelSize: Theme.small + 1
                                elide: Text.ElideRight
                                width: Math.min(implicitWidth, form.width - 260)
                            }
                        }
                    }
                }
                Row {
                    anchors.right: parent.right
                    anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6
                    Button {
                        objectName: "acceptInvite"
                        text: entry.busy ? "" : I18n.tr.t("Принять")
                        enabled: inbox.handling === ""
                        palette.buttonText: "white"
                        background: Rectangle { radius: 6; color: parent.enabled ? Theme.accent : Theme.selected }
                        BusyIndicator {
                            anchors.centerIn: parent
                            width: 20
                            height: 20
                            running: entry.busy
                            visible: running
                        }
                        onClicked: inbox.accept(entry.modelData.invitationId)
                    }
                    Button {
                        objectName: "declineInvite"
                        text: I18n.tr.t("Отклонить")
                        enabled: inbox.handling === ""
                        palette.buttonText: Theme.text
                        background: Rectangle { radius: 6; color: parent.hovered ? Theme.hover : Theme.raised; border.color: Theme.border }
                        onClicked: inbox.decline(entry.modelData.invitationId)
                    }
                }
            }
        }
    }
}
