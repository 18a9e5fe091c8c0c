import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import Qt.labs.qmlmodels
import Vemra
import "../../community/moderation_entries.js" as Moderation

// The messages of one room with the composer at its foot: header, pinned panel, the message list
// with its paging and error states, the typing line, the message menu, the reaction picker and
// the media viewer.
Rectangle {
    id: chat
    objectName: "chatView"

    property string roomId: ""
    property bool fullWidth: true
    property bool canEdit: true
    property bool canDelete: true
    property string lockNotice: ""
    property bool compact: false

    readonly property alias model: vm
    readonly property alias list: list
    readonly property string channelName: vm.channelName
    readonly property string editingId: composer.editingId !== undefined ? composer.editingId : ""
    // The message highlighted after a jump, the message whose reaction picker is open.
    property string highlightedId: ""
    property string reactionPickerFor: ""
    // Whether the list was near its bottom at the last scroll.
    property bool nearBottom: true
    // Counts jumps to a message: a move to the bottom asked for before the latest jump is dropped.
    property int jumps: 0
    // A message arrived below while the user read further up.
    property bool newBelow: false
    onNearBottomChanged: if (nearBottom) newBelow = false

    color: Theme.content
    implicitWidth: fullWidth ? 600 : 300

    // The user menu's entries on the author: friendship and moderation (another's message), the
    // own look on the server (an own message).
    ModerationMenu {
        id: moderation
        actions: typeof Client !== "undefined" ? Client.moderation : null
    }
    ProfileActions {
        id: people
        actions: typeof Client !== "undefined" ? Client.community : null
    }
    readonly property string serverId: vm.inServerRoom && typeof Client !== "undefined" ? Client.store.activeServerId : ""

    ChatViewModel {
        id: vm
        objectName: "chatViewModel"
        client: typeof Client !== "undefined" ? Client : null
        roomId: chat.roomId
        onRoomOpened: {
            chat.highlightedId = ""
            chat.newBelow = false
            chat.reactionPickerFor = ""
            menu.close()
            chat.nearBottom = true
            chat.settleAtBottom()
        }
        // The jump waits for the list to lay out the rows that came with the same change.
        onScrollToRequested: function(messageId) {
            ++chat.jumps
            Qt.callLater(chat.scrollToMessage, messageId)
        }
        property string lastSeenLast: ""
        onMessagesChanged: {
            // A new last message follows the user down when the list sat at the bottom or the user
            // sent it; otherwise the list stays where it was read and a hint offers the way down.
            if (lastMessageId !== lastSeenLast && lastMessageId !== "") {
                if (chat.nearBottom || chat.ownMessage(lastMessageId))
                    chat.settleAtBottom()
                else if (lastSeenLast !== "")
                    chat.newBelow = true
            }
            lastSeenLast = lastMessageId
        }
        onTypingChanged: if (chat.nearBottom) chat.settleAtBottom()
    }

    onReactionPickerForChanged: {
        if (reactionPickerFor !== "")
            reactionPopup.open()
        else
            reactionPopup.close()
    }

    // Moves to the bottom once the list has laid out what changed, unless a jump to a message
    // came in between (a jump into a room that just opened must not end at its bottom).
    function settleAtBottom() {
        Qt.callLater(chat.bottomUnlessJumped, jumps)
    }
    function bottomUnlessJumped(jumpsWhenAsked) {
        if (jumpsWhenAsked === jumps)
            list.positionViewAtBeginning()
    }

    // A jump to a message is on its way: the list does not hold the bottom meanwhile (laying out
    // the rows around the target changes the content's height).
    property bool jumping: false
    function holdBottom() {
        if (nearBottom && !jumping && !list.moving && !scrollAnimation.running)
            list.positionViewAtBeginning()
    }

    function ownMessage(messageId) {
        const row = vm.rows.rowOf(messageId)
        return row >= 0 && vm.rows.get(row).isSelf === true
    }

    function scrollToMessage(messageId) {
        const row = vm.newestFirst.fromSource(vm.rows.rowOf(messageId))
        if (row < 0)
            return
        ++jumps
        jumping = true
        const from = list.contentY
        list.positionViewAtIndex(row, ListView.Center)
        const to = list.contentY
        // Where the jump ends decides whether new messages pull the list down again.
        nearBottom = list.originY + list.contentHeight - (to + list.height) < 120
        if (from !== to) {
            list.contentY = from
            scrollAnimation.to = to
            scrollAnimation.restart()
        }
        jumping = false
        highlightedId = messageId
        highlightTimer.restart()
    }

    function openMedia(url, video) {
        viewer.show(url, video)
    }

    function activateLink(link) {
        const colon = link.indexOf(":")
        const kind = link.substring(0, colon)
        const target = link.substring(colon + 1)
        if (kind === "url")
            Qt.openUrlExternally(target)
        else if (kind === "media")
            viewer.show(target, /\.(mp4|webm|mov)([?#]|$)/i.test(target))
        else if (kind === "user")
            vm.openProfile(target)
        else if (kind === "channel")
            vm.openChannel(target)
    }

    // The message menu at the pointer; where it stands follows its size (menuPosition).
    function openMenu(message, item, px, py) {
        menu.message = {
            id: message.messageId, userId: message.userId, authorName: message.authorName,
            text: message.text, own: message.isSelf
        }
        menu.pointer = item.mapToItem(null, px, py)
        menu.origin = chat.mapToItem(null, 0, 0)
        menu.open()
    }

    NumberAnimation {
        id: scrollAnimation
        target: list
        property: "contentY"
        duration: 300
        easing.type: Easing.InOutQuad
    }
    Timer {
        id: highlightTimer
        interval: 1400
        onTriggered: chat.highlightedId = ""
    }

    Column {
        anchors.fill: parent

        // Header: hidden when the chat fills the compact layout.
        Rectangle {
            id: header
            objectName: "chatHeader"
            visible: !(chat.fullWidth && chat.compact)
            width: parent.width
            height: visible ? 44 : 0
            color: Theme.content
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.border }
            Row {
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                PlainText {
                    text: "💬"
                    font.family: EmojiFont.family
                    font.pixelSize: Theme.title
                    anchors.verticalCenter: parent.verticalCenter
                }
                PlainText {
                    text: I18n.tr.t("Чат")
                    color: Theme.text
                    font.pixelSize: Theme.title
                    font.weight: Font.DemiBold
                    anchors.verticalCenter: parent.verticalCenter
                }
                PlainText {
                    objectName: "messageCount"
                    text: I18n.tr.messageCount(vm.messageCount)
                    color: Theme.muted
                    font.pixelSize: Theme.small
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            ChatIconButton {
                objectName: "muteButton"
                visible: !vm.isDm
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                glyph: vm.muted ? "🔕" : "🔔"
                title: vm.muted ? I18n.tr.t("Включить уведомления") : I18n.tr.t("Отключить уведомления")
                onClicked: vm.toggleMuted()
            }
        }

        PinnedPanel {
            id: pinned
            visible: vm.pins.length > 0
            width: parent.width
            height: visible ? implicitHeight : 0
            model: vm
        }

        Item {
            id: listArea
            width: parent.width
            height: parent.height - header.height - pinned.height - composer.height

            // The server's emoji pattern behind the messages, made only for a server that has one.
            Loader {
                anchors.fill: parent
                active: vm.wallpaper !== ""
                sourceComponent: WallpaperItem {
                    objectName: "chatWallpaper"
                    serverId: vm.wallpaperServerId
                    wallpaper: vm.wallpaper
                    glyphCount: 26
                }
            }

            ListView {
                id: list
                objectName: "messageList"
                anchors.fill: parent
                clip: true
                // Newest first, from the bottom up: the list opens at the newest message making only
                // the rows it shows, and keeps its place there as messages arrive.
                model: vm.newestFirst
                verticalLayoutDirection: ListView.BottomToTop
                cacheBuffer: 600
                // No current item: the list's own highlight would otherwise slide towards row 0 (the
                // oldest message) and redraw the window on every frame while nothing happens.
                currentIndex: -1
                highlightFollowsCurrentItem: false
                keyNavigationEnabled: false
                boundsBehavior: Flickable.StopAtBounds
                interactive: !viewer.opened
                ScrollBar.vertical: ScrollBar { }
                // The view the rows belong to (the rows' own property of that name hides the id).
                readonly property Item chatView: chat

                // Sitting at the bottom, the list stays there while what it shows grows (a reaction
                // or a picture on the last message) or the list itself gets shorter (the reply and
                // edit bars, the pinned panel).
                onContentHeightChanged: chat.holdBottom()
                onHeightChanged: chat.holdBottom()

                onContentYChanged: {
                    const fromTop = contentY - originY
                    const fromBottom = originY + contentHeight - (contentY + height)
                    chat.nearBottom = fromBottom < 120
                    if (fromTop < 40 && !vm.loadedAll && !vm.fetchingOlder && vm.messageCount > 0 && moving)
                        vm.loadOlder()
                }

                // Below the messages (the list's beginning): who is typing.
                header: Item {
                    width: ListView.view.width
                    height: vm.typists.length > 0 ? 26 : 6
                    Row {
                        objectName: "typingLine"
                        visible: vm.typists.length > 0
                        x: 14
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6
                        Row {
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 3
                            Repeater {
                                model: 3
                                Rectangle {
                                    required property int index
                                    width: 5
                                    height: 5
                                    radius: 2.5
                                    color: Theme.muted
                                    SequentialAnimation on opacity {
                                        running: vm.typists.length > 0 && list.visible
                                        loops: Animation.Infinite
                                        PauseAnimation { duration: index * 150 }
                                        NumberAnimation { from: 0.25; to: 1; duration: 300 }
                                        NumberAnimation { from: 1; to: 0.25; duration: 300 }
                                        PauseAnimation { duration: (2 - index) * 150 }
                                    }
                                }
                            }
                        }
                        Repeater {
                            model: vm.typists
                            PlainText {
                                required property var modelData
                                required property int index
                                text: modelData.name + (index < vm.typists.length - 1 ? "," : "")
                                color: modelData.color ? modelData.color : Theme.text
                                font.pixelSize: Theme.small
                                font.weight: Font.DemiBold
                            }
                        }
                        PlainText {
                            objectName: "typingSuffix"
                            text: vm.typingSuffix !== "" ? I18n.tr.t(vm.typingSuffix) : ""
                            color: Theme.muted
                            font.pixelSize: Theme.small
                        }
                    }
                }

                // Above the messages (the list's end, drawn from the bottom up): paging state, one fixed
                // height so the list does not jump.
                footer: Item {
                    width: ListView.view.width
                    readonly property bool canLoad: vm.messageCount > 0 && !vm.loadedAll && !vm.fetchingOlder
                                                    && !vm.olderFailed
                    height: canLoad || vm.fetchingOlder || vm.olderFailed ? 40 : 8
                    ChatTextButton {
                        objectName: "loadEarlierButton"
                        anchors.centerIn: parent
                        visible: parent.canLoad
                        text: I18n.tr.t("Загрузить раньше")
                        onClicked: vm.loadOlder()
                    }
                    Row {
                        anchors.centerIn: parent
                        visible: vm.fetchingOlder
                        spacing: 8
                        BusyIndicator {
                            width: 20
                            height: 20
                            running: parent.visible
                        }
                        PlainText {
                            text: I18n.tr.t("Загрузка истории...")
                            color: Theme.muted
                            font.pixelSize: Theme.small
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                    Row {
                        anchors.centerIn: parent
                        visible: vm.olderFailed && !vm.fetchingOlder
                        spacing: 8
                        PlainText {
                            objectName: "olderError"
                            text: I18n.tr.t("Не удалось загрузить более ранние сообщения")
                            color: Theme.error
                            font.pixelSize: Theme.small
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        ChatTextButton {
                            text: I18n.tr.t("Повторить")
                            onClicked: vm.loadOlder()
                        }
                    }
                }

                // The row's own kind picks its delegate.
                delegate: DelegateChooser {
                    role: "kind"
                    DelegateChoice {
                        roleValue: "day"
                        Item {
                            id: day
                            required property string dayLabel
                            objectName: "daySeparator"
                            width: ListView.view.width
                            height: 36
                            Rectangle {
                                anchors.verticalCenter: parent.verticalCenter
                                x: 16
                                width: parent.width - 32
                                height: 1
                                color: Theme.border
                            }
                            Rectangle {
                                anchors.centerIn: parent
                                width: dayText.implicitWidth + 16
                                height: dayText.implicitHeight + 6
                                radius: height / 2
                                color: Theme.content
                                border.color: Theme.border
                                PlainText {
                                    id: dayText
                                    objectName: "dayLabel"
                                    anchors.centerIn: parent
                                    text: day.dayLabel
                                    color: Theme.muted
                                    font.pixelSize: Theme.small
                                }
                            }
                        }
                    }
                    DelegateChoice {
                        MessageDelegate {
                            width: ListView.view.width
                            chat: list.chatView
                        }
                    }
                }
            }

            ChatTextButton {
                objectName: "newMessagesButton"
                visible: chat.newBelow
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 12
                text: I18n.tr.t("Новые сообщения") + " ↓"
                background: Rectangle {
                    radius: 13
                    color: Theme.raised
                    border.color: Theme.accentSoft
                }
                onClicked: {
                    chat.newBelow = false
                    list.positionViewAtBeginning()
                }
            }

            // With nothing to show: the error of the newest page, or the empty room.
            Column {
                anchors.centerIn: parent
                spacing: 8
                visible: vm.newestFailed
                PlainText {
                    objectName: "newestError"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: I18n.tr.t("Не удалось загрузить историю сообщений")
                    color: Theme.error
                    font.pixelSize: Theme.body
                }
                ChatTextButton {
                    objectName: "retryNewest"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: I18n.tr.t("Повторить")
                    onClicked: vm.loadNewest()
                }
            }
            Column {
                objectName: "emptyState"
                anchors.centerIn: parent
                spacing: 6
                visible: vm.messageCount === 0 && !vm.newestFailed
                PlainText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    // A conversation of two is no channel.
                    text: vm.isDm ? I18n.tr.t("Пока нет сообщений") : I18n.tr.t("Пока нет сообщений в этом канале")
                    color: Theme.muted
                    font.pixelSize: Theme.body
                }
                PlainText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: I18n.tr.t("Напишите первым!")
                    color: Theme.faint
                    font.pixelSize: Theme.small
                }
            }

            // The reaction picker of one message.
            // It opens where its message's menu was asked for, by the menu's rule (8 pixels inside
            // the window); without such a place, at the foot of the list.
            Popup {
                id: reactionPopup
                objectName: "reactionPopup"
                // Window coordinates: where it was asked for, and where the list area stands.
                property var pointer: null
                property point origin
                readonly property point place: pointer ? vm.menuPosition(pointer, Qt.size(width, height),
                    Qt.size(chat.Window.width, chat.Window.height)) : Qt.point(0, 0)
                x: pointer ? place.x - origin.x : Math.max(8, (listArea.width - width) / 2)
                y: pointer ? place.y - origin.y : Math.max(8, listArea.height - height - 8)
                padding: 0
                // The picker draws its own panel.
                background: null
                focus: true
                closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
                onClosed: {
                    pointer = null
                    chat.reactionPickerFor = ""
                }
                // Made only while the popup shows.
                contentItem: Loader {
                    active: reactionPopup.visible
                    sourceComponent: EmojiPicker {
                        title: I18n.tr.t("Реакция")
                        gifEnabled: false
                        onEmojiPicked: function(emoji) {
                            vm.toggleReaction(chat.reactionPickerFor, emoji)
                            reactionPopup.close()
                        }
                        onCloseRequested: reactionPopup.close()
                    }
                }
            }
        }

        Composer {
            id: composer
            width: parent.width
            roomId: chat.roomId
            compact: chat.compact
            canEdit: chat.canEdit
            locked: chat.lockNotice !== "" || !vm.mayWrite || vm.timedOut
            lockNotice: chat.lockNotice !== "" ? chat.lockNotice
                      : vm.timedOut ? I18n.tr.t("Вы в тайм-ауте на этом сервере")
                      : (vm.mayWrite ? "" : I18n.tr.t("У вас нет права писать в этом канале"))
        }
    }

    // The message menu.
    Popup {
        id: menu
        objectName: "messageMenu"
        property var message: ({})
        // Where it was asked for and where this view stands, in window coordinates. Its place
        // follows its own size, which is known only once its entries are laid out.
        property point pointer
        property point origin
        readonly property point place: vm.menuPosition(pointer, Qt.size(width, height),
            Qt.size(chat.Window.width, chat.Window.height))
        x: place.x - origin.x
        y: place.y - origin.y
        readonly property var entries: {
            const m = message
            if (!m.id)
                return []
            const out = [
                { key: "reply", text: I18n.tr.t("Ответить") },
                { key: "react", text: I18n.tr.t("Добавить реакцию") },
                { key: "copy", text: I18n.tr.t("Копировать текст") },
                { key: "profile", text: I18n.tr.t("Просмотр профиля") }
            ]
            const pinned = vm.isPinned(m.id)
            if (vm.mayPin)
                out.push({ key: "pin", text: pinned ? I18n.tr.t("Открепить сообщение") : I18n.tr.t("Закрепить сообщение") })
            if (m.own && chat.canEdit)
                out.push({ key: "edit", text: I18n.tr.t("Редактировать сообщение") })
            if (chat.canDelete && (m.own || vm.mayModerate))
                out.push({ key: "delete", text: I18n.tr.t("Удалить сообщение"), danger: true })
            if (!m.own && people.actions)
                out.push(people.isFriend(m.userId) ? { key: "friend", text: I18n.tr.t("Удалить из друзей"), danger: true }
                                                   : { key: "friend", text: I18n.tr.t("Добавить в друзья") })
            if (!m.own && voiceControls.userId === m.userId && voiceControls.offered) {
                out.push({ key: "voiceMute", text: voiceControls.muted ? I18n.tr.t("Включить звук")
                                                                      : I18n.tr.t("Заглушить") })
                out.push({ key: "volume", slider: true })
            }
            moderation.revision
            const groups = moderation.groups(chat.serverId, m.userId, "")
            for (const entry of Moderation.entries(groups, t => I18n.tr.t(t), moderation.busy, false, {}))
                out.push(entry)
            if (!m.own)
                out.push({ key: "report", text: I18n.tr.t("Пожаловаться"), danger: true })
            out.push({ key: "copyId", text: I18n.tr.t("Копировать ID") })
            return out
        }

        width: 230
        padding: 4
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        background: Rectangle { color: Theme.raised; border.color: Theme.border; radius: 8 }
        contentItem: Column {
            Repeater {
                model: menu.entries
                delegate: Loader {
                    required property var modelData
                    width: 222
                    sourceComponent: modelData.slider ? volumeEntry : entry
                    Component {
                        id: volumeEntry
                        VoiceVolumeEntry {
                            namePrefix: "menu"
                            width: 222
                            controls: voiceControls
                        }
                    }
                    Component {
                        id: entry
                        AbstractButton {
                            objectName: "menu-" + modelData.key
                            width: 222
                            height: 30
                            hoverEnabled: true
                            text: modelData.text
                            background: Rectangle { radius: 5; color: parent.hovered ? Theme.hover : "transparent" }
                            contentItem: PlainText {
                                leftPadding: 8
                                text: parent.text
                                color: modelData.danger ? Theme.error : Theme.text
                                font.pixelSize: Theme.body - 1
                                verticalAlignment: Text.AlignVCenter
                            }
                            enabled: modelData.enabled !== false && !modelData.heading
                            onClicked: {
                                const m = menu.message
                                // A role check box leaves the menu open, as in the user menu.
                                if (!modelData.key.startsWith("role:"))
                                    menu.close()
                                chat.runMenuEntry(modelData.key, m)
                            }
                        }
                    }
                }
            }
        }
    }

    // The user menu's voice entries on the author, while the two share a voice room.
    VoiceUserControls {
        id: voiceControls
        session: typeof Client !== "undefined" ? Client.voice : null
        userId: menu.message.userId || ""
    }

    function runMenuEntry(key, m) {
        if (key === "reply") {
            composer.startReply(m.id, m.authorName, m.text)
        } else if (key === "react") {
            reactionPopup.pointer = menu.pointer
            reactionPopup.origin = listArea.mapToItem(null, 0, 0)
            reactionPickerFor = m.id
        } else if (key === "copy") {
            vm.copyText(m.id)
        } else if (key === "profile") {
            vm.openProfile(m.userId)
        } else if (key === "pin") {
            vm.togglePin(m.id)
        } else if (key === "edit") {
            composer.startEdit(m.id, m.text)
        } else if (key === "delete") {
            vm.deleteMessage(m.id)
        } else if (key === "report") {
            ProfileOverlays.openReport("message", m.id, m.authorName)
        } else if (key === "copyId") {
            vm.copyId(m.userId)
        } else if (key === "voiceMute") {
            voiceControls.toggleMute()
        } else if (key === "friend") {
            if (people.isFriend(m.userId))
                people.removeFriend(m.userId)
            else
                people.addFriend(m.userId)
        } else if (key === "appearance") {
            ProfileOverlays.openAppearance(chat.serverId)
        } else {
            Moderation.run(key, moderation, chat.serverId, m.userId, m.authorName || "")
        }
    }

    MediaViewer {
        id: viewer
    }
}
