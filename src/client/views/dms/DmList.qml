import QtQuick
import QtQuick.Controls.Basic
import Vemra

// The conversations at home, below the "Личные сообщения" heading: every friend and every recent
// partner, with presence, the line under the name and the unread badge. A click opens the
// conversation; a right click offers to hide it.
Column {
    id: list
    objectName: "dmList"

    property alias model: dms

    spacing: 2

    DmListModel {
        id: dms
        client: typeof Client !== "undefined" ? Client : null
    }

    PlainText {
        objectName: "dmListEmpty"
        width: list.width
        visible: dms.count === 0 && Client.store.activeRoom === ""
        leftPadding: 10
        rightPadding: 10
        topPadding: 4
        text: I18n.tr.t("Найдите пользователя в поиске и напишите ему — переписка появится здесь.")
        wrapMode: Text.WordWrap
        color: Theme.faint
        font.pixelSize: Theme.small
    }

    Repeater {
        model: dms

        delegate: ItemDelegate {
            id: row

            required property int index
            required property string userId
            required property string roomId
            required property string name
            required property string avatar
            required property string avatarFrame
            required property string badge
            required property string presence
            required property string statusLine
            required property int unread
            required property string unreadText
            required property bool active

            objectName: "dm_" + userId
            width: list.width
            height: 44
            leftPadding: 8
            rightPadding: 8
            highlighted: active
            hoverEnabled: true

            onClicked: dms.open(index)

            TapHandler {
                acceptedButtons: Qt.RightButton
                onTapped: function(eventPoint) {
                    menu.row = row.index
                    const p = row.mapToItem(list, eventPoint.position.x, eventPoint.position.y)
                    menu.popup(list, p.x, p.y)
                }
            }

            background: Rectangle {
                radius: 6
                color: row.active ? Theme.selected : row.hovered ? Theme.hover : "transparent"
            }

            contentItem: Item {
                implicitHeight: 44

                FramedAvatar {
                    id: face
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    size: 32
                    picture: row.avatar
                    name: row.name
                    frameId: row.avatarFrame
                    showStatus: row.presence !== "unknown"
                    presence: row.presence
                }

                Column {
                    anchors.left: face.right
                    anchors.leftMargin: 10
                    anchors.right: trailing.left
                    anchors.rightMargin: 6
                    anchors.verticalCenter: parent.verticalCenter

                    Row {
                        width: parent.width
                        spacing: 4
                        PlainText {
                            objectName: "dmName"
                            width: Math.min(implicitWidth, parent.width - (mark.visible ? mark.width + 4 : 0))
                            text: row.name
                            elide: Text.ElideRight
                            color: row.active || row.unread > 0 ? Theme.text : Theme.muted
                            font.pixelSize: Theme.body
                            font.weight: row.unread > 0 ? Font.Bold : Font.Medium
                        }
                        BadgeMark {
                            id: mark
                            anchors.verticalCenter: parent.verticalCenter
                            badge: row.badge
                            size: 12
                        }
                    }
                    PlainText {
                        objectName: "dmStatusLine"
                        width: parent.width
                        visible: text.length > 0
                        text: row.statusLine
                        elide: Text.ElideRight
                        color: Theme.faint
                        font.pixelSize: 11
                    }
                }

                Rectangle {
                    id: trailing
                    objectName: "dmUnreadBadge"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    visible: row.unreadText.length > 0
                    height: 18
                    width: visible ? Math.max(height, badgeLabel.implicitWidth + 10) : 0
                    radius: height / 2
                    color: Theme.badge

                    PlainText {
                        id: badgeLabel
                        anchors.centerIn: parent
                        text: row.unreadText
                        color: "white"
                        font.pixelSize: 11
                        font.bold: true
                    }
                }
            }
        }
    }

    Menu {
        id: menu
        objectName: "dmMenu"
        property int row: -1

        MenuItem {
            objectName: "hideChat"
            text: I18n.tr.t("Скрыть чат")
            onTriggered: dms.hide(menu.row)
        }
    }
}
