import QtQuick
import QtQuick.Controls.Basic
import Vemra

// The active server's members beside its rooms, grouped (owner, roles, moderators, members) with
// each group's count. A member: avatar with presence, the shown name in its colour, the badge, the
// first role's chip, the custom status and activity unless offline, a crown for the owner and a
// shield for moderators. A click opens the profile, hovering shows the user card, a right click
// opens the compact user menu; members in voice can be dragged to a voice channel by those who
// may move them (never the user, never the owner).
Rectangle {
    id: panel
    objectName: "memberListPanel"
    implicitWidth: 240
    color: Theme.sidebar

    MemberListModel {
        id: members
        actions: typeof Client !== "undefined" ? Client.moderation : null
        shown: panel.visible
    }
    ProfileActions {
        id: people
        actions: typeof Client !== "undefined" ? Client.community : null
    }

    function person(row) {
        return { userId: row.userId, name: row.name, avatar: row.avatar, avatarFrame: row.avatarFrame,
                 badge: row.badge, serverId: members.serverId, baseRole: row.baseRole, compact: true }
    }

    ListView {
        id: list
        objectName: "memberList"
        anchors.fill: parent
        anchors.topMargin: 8
        clip: true
        model: members
        boundsBehavior: Flickable.StopAtBounds
        delegate: Loader {
            id: rowLoader
            required property var model
            required property int index
            width: ListView.view.width
            sourceComponent: model.header ? headerRow : memberRow

            Component {
                id: headerRow
                Item {
                    objectName: "memberGroup-" + rowLoader.model.rowId
                    height: 30
                    Row {
                        x: 14
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 4
                        spacing: 6
                        Rectangle {
                            visible: rowLoader.model.groupColor !== ""
                            anchors.verticalCenter: parent.verticalCenter
                            width: 8; height: 8; radius: 4
                            color: rowLoader.model.groupColor || "#8b8b8b"
                        }
                        PlainText {
                            objectName: "memberGroupLabel"
                            text: (rowLoader.model.rowId.startsWith("group:role:") ? rowLoader.model.label
                                                                                    : I18n.tr.t(rowLoader.model.label))
                                  + " — " + rowLoader.model.count
                            color: Theme.muted
                            font.pixelSize: Theme.small
                            font.weight: Font.DemiBold
                        }
                    }
                }
            }

            Component {
                id: memberRow
                Rectangle {
                    id: memberItem
                    objectName: "member-" + rowLoader.model.userId
                    readonly property var row: rowLoader.model
                    readonly property bool draggable: members.mayMove && row.inVoice && row.baseRole !== "owner"
                                                      && !people.isSelf(row.userId)
                    height: 44
                    radius: 6
                    color: hover.hovered ? Theme.hover : "transparent"
                    opacity: row.presence === "offline" ? 0.55 : 1

                    Drag.active: dragArea.drag.active
                    Drag.dragType: Drag.Automatic
                    Drag.supportedActions: Qt.MoveAction
                    Drag.mimeData: ({ "application/x-vemra-voice-member": JSON.stringify({ id: row.userId, name: row.name }),
                                      "text/plain": row.name })

                    HoverHandler {
                        id: hover
                        onHoveredChanged: {
                            if (hovered)
                                ProfileOverlays.hoverStarted(memberItem, panel.person(memberItem.row))
                            else
                                ProfileOverlays.hoverEnded(memberItem)
                        }
                    }
                    MouseArea {
                        id: dragArea
                        anchors.fill: parent
                        acceptedButtons: Qt.LeftButton | Qt.RightButton
                        drag.target: memberItem.draggable ? memberItem : null
                        onReleased: {
                            memberItem.x = 0
                            memberItem.y = 0
                        }
                        onClicked: function(mouse) {
                            if (mouse.button === Qt.RightButton) {
                                const p = memberItem.mapToItem(null, mouse.x, mouse.y)
                                ProfileOverlays.openUserMenu(panel.person(memberItem.row), p.x, p.y)
                            } else {
                                people.openProfile(memberItem.row.userId)
                            }
                        }
                    }

                    FramedAvatar {
                        id: avatar
                        x: 10
                        anchors.verticalCenter: parent.verticalCenter
                        size: 28
                        picture: memberItem.row.avatar
                        name: memberItem.row.name
                        frameId: memberItem.row.avatarFrame
                        showStatus: true
                        presence: memberItem.row.presence
                    }
                    Column {
                        anchors.left: avatar.right
                        anchors.leftMargin: 10
                        anchors.right: parent.right
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 1
                        Row {
                            spacing: 4
                            width: parent.width
                            PlainText {
                                objectName: "memberName"
                                text: memberItem.row.name
                                color: memberItem.row.nameColor !== "" ? memberItem.row.nameColor : Theme.text
                                font.pixelSize: Theme.body - 1
                                font.weight: Font.DemiBold
                                elide: Text.ElideRight
                                width: Math.min(implicitWidth, 110)
                            }
                            PlainText {
                                objectName: "memberRank"
                                visible: text !== ""
                                text: memberItem.row.baseRole === "owner" ? "👑"
                                      : memberItem.row.baseRole === "moderator" ? "🛡" : ""
                                font.pixelSize: Theme.small
                            }
                            BadgeMark {
                                anchors.verticalCenter: parent.verticalCenter
                                badge: memberItem.row.badge
                                size: 12
                            }
                            Rectangle {
                                objectName: "memberRoleChip"
                                visible: memberItem.row.roleName !== ""
                                anchors.verticalCenter: parent.verticalCenter
                                height: 14
                                width: chipText.implicitWidth + 8
                                radius: 4
                                color: "transparent"
                                border.color: memberItem.row.roleColor
                                PlainText {
                                    id: chipText
                                    anchors.centerIn: parent
                                    text: memberItem.row.roleName
                                    color: memberItem.row.roleColor
                                    font.pixelSize: Theme.small - 2
                                }
                            }
                        }
                        PlainText {
                            objectName: "memberStatus"
                            width: parent.width
                            visible: text !== ""
                            elide: Text.ElideRight
                            text: {
                                const parts = []
                                if (memberItem.row.customStatus !== "")
                                    parts.push("«" + memberItem.row.customStatus + "»")
                                if (memberItem.row.activity !== "")
                                    parts.push("🎮 " + memberItem.row.activity)
                                return parts.join(" ")
                            }
                            color: Theme.muted
                            font.pixelSize: Theme.small
                        }
                    }
                }
            }
        }
    }
}
