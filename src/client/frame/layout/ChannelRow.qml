import QtQuick
import QtQuick.Controls.Basic
import Vemra

// One channel in the sidebar: its type's icon, the name, the lock when the user may not write (or
// speak), the unread badge. The active room is highlighted, a channel with unread messages stands
// out. For those who manage channels, hovering shows rename (the name becomes a field: Enter or
// leaving it saves a non-blank name, Escape cancels), settings and delete (after a confirmation).
// A voice channel lists who is in it; a right click on one of them opens the user menu.
ItemDelegate {
    id: row

    required property string channelId
    required property string name
    required property string type
    required property bool locked
    required property int unread
    required property string badgeText
    required property bool active
    // Voice: who is in the channel.
    required property var people
    property string serverId: ""
    property bool manages: false
    property bool renaming: false

    // The field, the tools and their tips are made only while they show: a sidebar of many
    // channels holds none of them.
    function startRename() {
        renaming = true
        const field = renameLoader.item
        field.text = row.name
        field.forceActiveFocus()
        field.selectAll()
    }
    function finishRename(save) {
        if (!renaming)
            return
        const text = renameLoader.item ? renameLoader.item.text : ""
        renaming = false
        if (save)
            Client.servers.requestRenameChannel(row.serverId, row.channelId, text)
    }

    objectName: "channel_" + channelId
    readonly property int peopleHeight: type === "voice" && people ? people.length * 28 : 0
    height: 34 + peopleHeight
    leftPadding: 8
    rightPadding: 8
    topPadding: 0
    bottomPadding: peopleHeight
    highlighted: active
    hoverEnabled: true

    readonly property bool emphasised: unread > 0 || active

    onClicked: {
        if (type === "voice")
            Client.voice.join(channelId, serverId)
        else
            Client.store.setActiveRoom(channelId)
    }

    background: Rectangle {
        height: 34
        radius: 6
        color: row.active ? Theme.selected : row.hovered || memberDrop.containsDrag ? Theme.hover : "transparent"
        border.color: memberDrop.containsDrag ? Theme.accent : "transparent"
    }

    // A voice channel takes a person dragged from the member list (moving them there).
    DropArea {
        id: memberDrop
        objectName: "voiceDrop"
        anchors.fill: parent
        enabled: row.type === "voice"
        keys: ["application/x-vemra-voice-member"]
        onDropped: function(drop) {
            const person = JSON.parse(drop.getDataAsString("application/x-vemra-voice-member"))
            voiceMove.dropOnChannel(row.serverId, person.id, person.name, row.channelId)
            drop.accept(Qt.MoveAction)
        }
        ModerationMenu {
            id: voiceMove
            actions: memberDrop.enabled && typeof Client !== "undefined" ? Client.moderation : null
        }
    }

    contentItem: Item {
        implicitHeight: 34

        Icon {
            id: typeIcon
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            size: 18
            name: row.type === "voice" ? "voice" : row.type === "forum" ? "forum" : "hash"
            color: row.emphasised ? Theme.text : Theme.faint
        }

        PlainText {
            id: label
            objectName: "channelName"
            anchors.left: typeIcon.right
            anchors.leftMargin: 6
            anchors.right: trailing.left
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            visible: !row.renaming
            text: row.name
            elide: Text.ElideRight
            color: row.emphasised ? Theme.text : row.hovered ? "#c4c4ce" : Theme.muted
            font.pixelSize: 15
            font.weight: row.unread > 0 ? Font.Bold : row.active ? Font.DemiBold : Font.Medium
        }

        Loader {
            id: renameLoader
            active: row.renaming
            anchors.left: typeIcon.right
            anchors.leftMargin: 6
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: TextField {
                objectName: "renameChannelField"
                cursorDelegate: Caret { }
                color: Theme.text
                selectByMouse: true
                background: Rectangle { radius: 4; color: Theme.content; border.color: Theme.accent }
                onAccepted: row.finishRename(true)
                Keys.onEscapePressed: row.finishRename(false)
                onActiveFocusChanged: if (!activeFocus) row.finishRename(true)
            }
        }

        Row {
            id: trailing
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            visible: !row.renaming

            component ChannelTool: AbstractButton {
                id: tool
                property string iconName: ""
                property string tip: ""
                anchors.verticalCenter: parent.verticalCenter
                width: 18
                height: 18
                hoverEnabled: true
                Accessible.name: tip
                contentItem: Icon {
                    name: tool.iconName
                    size: 14
                    color: tool.hovered ? Theme.text : Theme.faint
                }
                Loader {
                    anchors.fill: parent
                    active: tool.hovered
                    sourceComponent: PlainToolTip {
                        visible: true
                        delay: 300
                        text: tool.tip
                    }
                }
            }
            Loader {
                anchors.verticalCenter: parent.verticalCenter
                active: row.manages && (row.hovered || row.active)
                visible: active
                sourceComponent: Row {
                    spacing: 6
                    ChannelTool {
                        objectName: "renameChannel"
                        iconName: "pencil"
                        tip: I18n.tr.t("Переименовать канал")
                        onClicked: row.startRename()
                    }
                    ChannelTool {
                        objectName: "channelSettings"
                        iconName: "settings"
                        tip: I18n.tr.t("Настройки канала (права)")
                        onClicked: ServerOverlays.openChannelSettings(row.serverId, row.channelId)
                    }
                    ChannelTool {
                        objectName: "deleteChannel"
                        iconName: "trash"
                        tip: I18n.tr.t("Удалить канал")
                        onClicked: {
                            const server = row.serverId
                            const channel = row.channelId
                            ServerOverlays.confirm(I18n.tr.t("Удалить канал") + " «#" + row.name + "»? "
                                                   + I18n.tr.t("Это действие необратимо") + ".",
                                                   () => Client.servers.requestDeleteChannel(server, channel))
                        }
                    }
                }
            }

            Icon {
                id: lock
                objectName: "lockMark"
                anchors.verticalCenter: parent.verticalCenter
                visible: row.locked
                size: 14
                name: "lock"
                color: Theme.faint
                readonly property string title: row.type === "voice"
                    ? I18n.tr.t("Вы не можете говорить в этом канале")
                    : I18n.tr.t("Вы не можете писать в этом канале")
                Accessible.name: title

                HoverHandler {
                    id: lockHover
                }
                ToolTip.visible: lockHover.hovered
                ToolTip.delay: 300
                ToolTip.text: title
            }

            Rectangle {
                objectName: "unreadBadge"
                anchors.verticalCenter: parent.verticalCenter
                visible: row.badgeText.length > 0
                height: 18
                width: Math.max(height, badgeLabel.implicitWidth + 10)
                radius: height / 2
                color: Theme.badge

                PlainText {
                    id: badgeLabel
                    anchors.centerIn: parent
                    text: row.badgeText
                    color: "white"
                    font.pixelSize: 11
                    font.bold: true
                }
            }
        }
    }
    // The people in a voice channel, under its name.
    Column {
        objectName: "voicePeople"
        x: 30
        y: 34
        width: row.width - 38
        visible: row.peopleHeight > 0
        Repeater {
            model: row.type === "voice" ? row.people : []
            delegate: Item {
                required property var modelData
                objectName: "voicePerson_" + modelData.id
                width: parent.width
                height: 28
                FramedAvatar {
                    id: personAvatar
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    size: 20
                    picture: modelData.avatar
                    name: modelData.name
                    frameId: modelData.frame
                }
                PlainText {
                    anchors.left: personAvatar.right
                    anchors.leftMargin: 8
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData.name
                    elide: Text.ElideRight
                    color: Theme.muted
                    font.pixelSize: 13
                }
                // The user menu on the person, with the voice entries when the user sits there too.
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.RightButton
                    onClicked: function(mouse) {
                        const p = mapToItem(null, mouse.x, mouse.y)
                        ProfileOverlays.openUserMenu({ userId: modelData.id, name: modelData.name,
                                                       avatar: modelData.avatar, avatarFrame: modelData.frame,
                                                       serverId: row.serverId }, p.x, p.y)
                    }
                }
            }
        }
    }
}
