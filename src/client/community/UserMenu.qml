import QtQuick
import QtQuick.Controls.Basic
import Vemra
import "moderation_entries.js" as Moderation

// The user menu on a person, opened through ProfileOverlays.openUserMenu at the pointer and kept
// 8 pixels inside the window (above the pointer when it would overflow at the bottom). For another
// person: "Просмотр профиля", the friend entry, while the two share a voice room "Заглушить" (or
// "Включить звук") and the volume slider, in a server the moderation groups the user may use
// (time-out, move, ban, role check boxes), "Пожаловаться" and "Копировать ID"; for the user:
// "Просмотр профиля", in a server "Ник и цвет на сервере", and "Копировать ID". The compact menu
// (member list: `person.compact`) folds each moderation group out of its title and has no
// "Копировать ID" and no voice entries. A press outside it or Escape closes it; so does choosing an
// entry, except adding a friend (the entry then reads "Запрос отправлен"), the role check boxes,
// the volume slider and reporting (the report dialog opens above it). Whether the person is a
// friend is read when the menu opens.
FocusScope {
    id: menuRoot
    objectName: "userMenuLayer"

    property var person: ({})
    readonly property bool self: actions.isSelf(person.userId || "")
    // "remove", "add", "busy" or "sent".
    property string friendState: "add"
    readonly property alias open: panel.visible

    // Where it was asked for, in this item's (the window's) coordinates.
    property real pointerX: 0
    property real pointerY: 0

    readonly property bool compact: person.compact === true
    // The compact menu's unfolded groups.
    property var unfolded: ({})
    readonly property var moderationGroups: {
        moderation.revision
        return moderation.groups(person.serverId || "", person.userId || "", person.baseRole || "")
    }

    function show(p, x, y) {
        person = p
        unfolded = ({})
        friendState = actions.isFriend(p.userId || "") ? "remove" : "add"
        pointerX = x
        pointerY = y
        if (!panel.visible)
            returnFocus = Window.activeFocusItem
        panel.visible = true
        menuRoot.forceActiveFocus()
    }

    // The keyboard goes back to whatever had it (a profile below still closes on Escape).
    property Item returnFocus: null
    function close() {
        if (!panel.visible)
            return
        panel.visible = false
        if (returnFocus && returnFocus.visible)
            returnFocus.forceActiveFocus()
        returnFocus = null
    }

    function run(key) {
        const id = person.userId || ""
        if (key === "profile") {
            close()
            actions.openProfile(id)
        } else if (key === "friend") {
            if (friendState === "remove") {
                close()
                actions.removeFriend(id)
            } else if (friendState === "add") {
                friendState = "busy"
                actions.addFriend(id)
            }
        } else if (key === "report") {
            // The message when the menu was opened on one, else the person.
            if ((person.messageId || "") !== "")
                ProfileOverlays.openReport("message", person.messageId, person.name || "")
            else
                ProfileOverlays.openReport("user", id, person.name || "")
        } else if (key === "voiceMute") {
            close()
            voiceControls.toggleMute()
        } else if (key === "copyId") {
            close()
            actions.copyId(id)
        } else if (key === "appearance") {
            close()
            ProfileOverlays.openAppearance(person.serverId || "")
        } else if (key.startsWith("fold:")) {
            const next = Object.assign({}, unfolded)
            next[key.substring(5)] = !next[key.substring(5)]
            unfolded = next
        } else if (Moderation.run(key, moderation, person.serverId || "", id, person.name || "")) {
            close()
        }
    }

    readonly property var entries: {
        const out = [{ key: "profile", text: I18n.tr.t("Просмотр профиля") }]
        const moderationEntries = Moderation.entries(moderationGroups, t => I18n.tr.t(t), moderation.busy, compact,
                                                     unfolded)
        if (!self) {
            out.push({ divider: true })
            const friendText = friendState === "remove" ? I18n.tr.t("Удалить из друзей")
                             : friendState === "sent" ? I18n.tr.t("Запрос отправлен")
                             : I18n.tr.t("Добавить в друзья")
            out.push({ key: "friend", text: friendText, enabled: friendState === "remove" || friendState === "add",
                       danger: friendState === "remove" })
            if (voiceControls.offered && !compact) {
                out.push({ key: "voiceMute", text: voiceControls.muted ? I18n.tr.t("Включить звук")
                                                                      : I18n.tr.t("Заглушить") })
                out.push({ key: "volume", slider: true })
            }
            for (const entry of moderationEntries)
                out.push(entry)
            out.push({ divider: true })
            out.push({ key: "report", text: I18n.tr.t("Пожаловаться"), danger: true })
        } else {
            for (const entry of moderationEntries)
                out.push(entry)
        }
        if (!compact) {
            out.push({ divider: true })
            out.push({ key: "copyId", text: I18n.tr.t("Копировать ID") })
        }
        return out
    }

    Keys.onEscapePressed: close()

    ModerationMenu {
        id: moderation
        actions: typeof Client !== "undefined" ? Client.moderation : null
    }

    VoiceUserControls {
        id: voiceControls
        session: typeof Client !== "undefined" ? Client.voice : null
        userId: menuRoot.person.userId || ""
    }

    ProfileActions {
        id: actions
        actions: typeof Client !== "undefined" ? Client.community : null
        onFriendRequestDone: function(userId) {
            if (userId === (menuRoot.person.userId || ""))
                menuRoot.friendState = "sent"
        }
        onFriendActionEnded: function(userId) {
            if (userId === (menuRoot.person.userId || "") && menuRoot.friendState === "busy")
                menuRoot.friendState = "add"
        }
    }

    Connections {
        target: ProfileOverlays
        function onUserMenuRequested(person, x, y) { menuRoot.show(person, x, y) }
    }

    // A press outside the menu closes it and goes on to whatever is below.
    MouseArea {
        anchors.fill: parent
        enabled: panel.visible
        acceptedButtons: Qt.AllButtons
        onPressed: function(mouse) {
            menuRoot.close()
            mouse.accepted = false
        }
    }

    Rectangle {
        id: panel
        objectName: "userMenu"
        visible: false
        width: 230
        height: column.implicitHeight + 8
        // Follows its own size: kept 8 pixels inside, above the pointer when it would overflow below.
        x: Math.max(8, Math.min(menuRoot.pointerX, menuRoot.width - width - 8))
        y: menuRoot.pointerY + height > menuRoot.height - 8 ? Math.max(8, menuRoot.pointerY - height) : menuRoot.pointerY
        radius: 8
        color: Theme.raised
        border.color: Theme.border

        // Presses inside stay inside.
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }

        Column {
            id: column
            x: 4
            y: 4
            width: parent.width - 8

            Row {
                objectName: "userMenuHeader"
                height: 44
                spacing: 8
                leftPadding: 6
                FramedAvatar {
                    anchors.verticalCenter: parent.verticalCenter
                    size: 32
                    shape: "rounded"
                    picture: menuRoot.person.avatar || ""
                    name: menuRoot.person.name || ""
                    frameId: menuRoot.person.avatarFrame || ""
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    Row {
                        spacing: 4
                        PlainText {
                            text: menuRoot.person.name || ""
                            color: Theme.text
                            font.pixelSize: Theme.body
                            font.weight: Font.DemiBold
                            elide: Text.ElideRight
                            width: Math.min(implicitWidth, 150)
                        }
                        BadgeMark {
                            anchors.verticalCenter: parent.verticalCenter
                            badge: menuRoot.person.badge || ""
                            size: 12
                        }
                    }
                    PlainText {
                        text: menuRoot.self ? I18n.tr.t("Вы") : I18n.tr.t("В канале")
                        color: Theme.muted
                        font.pixelSize: Theme.small
                    }
                }
            }

            Repeater {
                model: menuRoot.entries
                delegate: Loader {
                    required property var modelData
                    width: column.width
                    sourceComponent: modelData.divider ? divider : modelData.slider ? volumeEntry : entry
                    Component {
                        id: divider
                        Item {
                            height: 9
                            Rectangle { y: 4; x: 4; width: column.width - 8; height: 1; color: Theme.border }
                        }
                    }
                    Component {
                        id: volumeEntry
                        VoiceVolumeEntry {
                            namePrefix: "userMenu"
                            width: column.width
                            controls: voiceControls
                        }
                    }
                    Component {
                        id: entry
                        AbstractButton {
                            objectName: "userMenu-" + modelData.key
                            width: column.width
                            height: modelData.sub ? 42 : (modelData.heading ? 24 : 30)
                            hoverEnabled: !modelData.heading
                            enabled: modelData.enabled !== false && !modelData.heading
                            checkable: modelData.check === true
                            checked: modelData.checked === true
                            text: modelData.text
                            background: Rectangle { radius: 5; color: parent.hovered && parent.enabled ? Theme.hover : "transparent" }
                            contentItem: Row {
                                leftPadding: modelData.indent ? 20 : 8
                                spacing: 6
                                Rectangle {
                                    visible: modelData.check === true
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 14; height: 14; radius: 3
                                    color: modelData.checked ? Theme.accent : "transparent"
                                    border.color: modelData.checked ? Theme.accent : Theme.muted
                                    PlainText {
                                        anchors.centerIn: parent
                                        visible: modelData.checked === true
                                        text: "✓"
                                        color: "white"
                                        font.pixelSize: 10
                                    }
                                }
                                Rectangle {
                                    visible: modelData.color !== undefined
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 8; height: 8; radius: 4
                                    color: modelData.color || "#8b8b8b"
                                }
                                Column {
                                    anchors.verticalCenter: parent.verticalCenter
                                    PlainText {
                                        text: modelData.text + (modelData.fold ? (modelData.unfolded ? "  ▾" : "  ▸") : "")
                                        color: modelData.heading ? Theme.muted
                                             : !parent.parent.parent.enabled ? Theme.faint
                                             : (modelData.danger ? Theme.error : Theme.text)
                                        font.pixelSize: modelData.heading ? Theme.small : Theme.body - 1
                                        font.weight: modelData.heading ? Font.DemiBold : Font.Normal
                                    }
                                    PlainText {
                                        visible: modelData.sub !== undefined
                                        text: modelData.sub || ""
                                        color: Theme.muted
                                        font.pixelSize: Theme.small
                                    }
                                }
                                BusyIndicator {
                                    visible: modelData.key === "friend" && menuRoot.friendState === "busy"
                                    running: visible
                                    width: 16
                                    height: 16
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                            }
                            onClicked: menuRoot.run(modelData.key)
                        }
                    }
                }
            }
        }
    }
}
