import QtQuick
import QtQuick.Controls.Basic
import Vemra

// One message of the list: own messages on the right, others' on the left with the avatar beside
// the last message of a group and the author line above the first; reply block, text or media,
// time and ticks in the bubble; reaction chips below it. A list makes many rows at once (a whole
// screen and more when a room opens), so every part most messages lack (reply, media, reactions,
// avatar, author line, highlight) is made only for the rows that show it.
Item {
    id: root

    // The row's model object (roles of ChatListModel) and the chat view that owns the list.
    required property var model
    readonly property var m: model
    property Item chat

    readonly property bool own: m.isSelf
    readonly property bool highlighted: chat.highlightedId === m.messageId && m.messageId !== ""
    readonly property int topGap: m.groupStart ? 12 : 2
    readonly property int avatarSpace: own ? 0 : 40
    readonly property real bubbleMax: Math.max(120, Math.min(width * 0.72, 560))

    // The author for the user card (hover) and the user menu (right click) of the people overlays.
    function author() {
        return { userId: m.userId, name: m.authorName || "", avatar: m.avatar || "",
                 avatarFrame: m.avatarFrame || "", badge: m.badge || "" }
    }
    function hoverAuthor(anchor, hovered) {
        if (hovered)
            ProfileOverlays.hoverStarted(anchor, author())
        else
            ProfileOverlays.hoverEnded(anchor)
    }
    function openAuthorMenu(anchor, x, y) {
        const p = anchor.mapToItem(null, x, y)
        ProfileOverlays.openUserMenu(author(), p.x, p.y)
    }

    objectName: "msg-" + m.messageId
    height: topGap + column.height + 2
    opacity: chat.editingId !== "" && chat.editingId === m.messageId ? 0.5 : 1

    // The highlight after scrolling to the message: a violet tint that comes and goes.
    Loader {
        anchors.fill: parent
        active: root.highlighted
        sourceComponent: Rectangle {
                color: "transparent"
                SequentialAnimation on color {
                    ColorAnimation { to: Theme.chatHighlight; duration: 350 }
                    PauseAnimation { duration: 700 }
                    ColorAnimation { to: "transparent"; duration: 350 }
                }
        }
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.RightButton | Qt.LeftButton
        pressAndHoldInterval: 480
        onClicked: function(mouse) {
            if (mouse.button === Qt.RightButton)
                root.chat.openMenu(root.m, root, mouse.x, mouse.y)
        }
        onPressAndHold: function(mouse) {
            if (mouse.source !== Qt.MouseEventNotSynthesized)
                root.chat.openMenu(root.m, root, mouse.x, mouse.y)
        }
    }

    Loader {
        active: !root.own && root.m.groupEnd
        visible: active
        x: 8
        anchors.bottom: column.bottom
        anchors.bottomMargin: reactionsRow.visible ? reactionsRow.height + 4 : 0
        sourceComponent: FramedAvatar {
            size: 32
            picture: root.m.avatar || ""
            name: root.m.authorName || ""
            frameId: root.m.avatarFrame || ""
            clickable: true
            contextMenuEnabled: true
            onClicked: root.chat.model.openProfile(root.m.userId)
            onContextMenuRequested: function(x, y) { root.openAuthorMenu(this, x, y) }
            HoverHandler { onHoveredChanged: root.hoverAuthor(parent, hovered) }
        }
    }

    Column {
        id: column
        y: root.topGap
        x: root.own ? root.width - width - 12 : root.avatarSpace + 8
        width: Math.min(root.bubbleMax, Math.max(authorLine.visible ? authorLine.implicitWidth : 0,
                                                 bubble.width, reactionsRow.visible ? 200 : 0))
        spacing: 3

        Loader {
            id: authorLine
            active: !root.own && root.m.groupStart
            visible: active
            sourceComponent: Row {
                spacing: 6
                PlainText {
                    objectName: "authorName"
                    text: root.m.authorName || ""
                    color: root.m.authorColor ? root.m.authorColor : Theme.text
                    font.pixelSize: Theme.small + 1
                    font.weight: Font.DemiBold
                    MouseArea {
                        anchors.fill: parent
                        acceptedButtons: Qt.LeftButton | Qt.RightButton
                        cursorShape: Qt.PointingHandCursor
                        onClicked: function(mouse) {
                            if (mouse.button === Qt.RightButton)
                                root.openAuthorMenu(parent, mouse.x, mouse.y)
                            else
                                root.chat.model.openProfile(root.m.userId)
                        }
                    }
                    HoverHandler { onHoveredChanged: root.hoverAuthor(parent, hovered) }
                }
                BadgeMark {
                    anchors.verticalCenter: parent.verticalCenter
                    badge: root.m.badge || ""
                    size: 13
                }
                Rectangle {
                    visible: (root.m.roleName || "") !== ""
                    readonly property color base: root.m.roleColor || "#e4e4e7"
                    width: Math.min(110, roleText.implicitWidth + 10)
                    height: roleText.implicitHeight + 2
                    radius: 4
                    color: Qt.rgba(base.r, base.g, base.b, 0x14 / 255)
                    border.color: Qt.rgba(base.r, base.g, base.b, 0x40 / 255)
                    PlainText {
                        id: roleText
                        anchors.centerIn: parent
                        width: Math.min(100, implicitWidth)
                        elide: Text.ElideRight
                        text: root.m.roleName || ""
                        color: parent.base
                        font.pixelSize: Theme.small - 1
                    }
                }
                PlainText {
                    visible: root.m.pinned
                    objectName: "pinMark"
                    text: "📌"
                    font.family: EmojiFont.family
                    font.pixelSize: Theme.small - 1
                }
            }
        }

        Rectangle {
            id: bubble
            anchors.right: root.own ? parent.right : undefined
            radius: 10
            color: root.own ? Theme.ownBubble : Theme.otherBubble
            width: Math.min(root.bubbleMax, Math.max(stamp.implicitWidth + 16, content.naturalWidth + 16))
            height: content.implicitHeight + 12

            Column {
                id: content
                x: 8
                y: 6
                spacing: 4
                width: bubble.width - 16
                readonly property real naturalWidth: Math.max(replyBlock.visible ? replyBlock.implicitWidth : 0,
                                        body.visible ? Math.min(root.bubbleMax - 16, body.implicitWidth) : 0,
                                        media.visible ? media.width : 0,
                                        stamp.implicitWidth)

                Loader {
                    id: replyBlock
                    active: (root.m.replyTo || "") !== ""
                    visible: active
                    width: parent.width
                    sourceComponent: Rectangle {
                        objectName: "replyBlock"
                        // As wide as the longer of its two lines wants (the column itself takes the
                        // block's width, so its own implicit width cannot grow the block).
                        implicitWidth: Math.min(root.bubbleMax - 16,
                                                Math.max(replyName.implicitWidth, replyQuote.implicitWidth) + 20)
                        height: replyColumn.implicitHeight + 8
                        radius: 6
                        color: Qt.rgba(0, 0, 0, 0.22)
                        Rectangle { width: 2; height: parent.height; color: Theme.accentSoft; radius: 1 }
                        Column {
                            id: replyColumn
                            x: 8
                            y: 4
                            width: parent.width - 12
                            PlainText {
                                id: replyName
                                text: root.m.replyFound ? root.m.replyName : I18n.tr.t("Ответ")
                                color: Theme.accentSoft
                                font.pixelSize: Theme.small
                                font.weight: Font.DemiBold
                                elide: Text.ElideRight
                                width: Math.min(implicitWidth, parent.width)
                            }
                            PlainText {
                                id: replyQuote
                                text: root.m.replyText || ""
                                color: Theme.muted
                                font.pixelSize: Theme.small
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                width: Math.min(implicitWidth, parent.width)
                            }
                        }
                        PlainToolTip {
                            visible: replyMouse.containsMouse
                            delay: 500
                            text: root.m.replyFound ? I18n.tr.t("В ответ на") + " " + root.m.replyName
                                                    : I18n.tr.t("Ответ на сообщение")
                        }
                        MouseArea {
                            id: replyMouse
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: root.chat.scrollToMessage(root.m.replyTo)
                        }
                    }
                }

                // The media of a message that is only a media address, loaded as its row is made;
                // hidden when a picture fails. Pictures open the viewer; a video plays where it is
                // (its corner button opens the viewer); a GIF moves.
                Loader {
                    id: media
                    readonly property bool wanted: (root.m.mediaUrl || "") !== ""
                    active: wanted
                    // Hidden when a picture fails.
                    visible: status === Loader.Ready && item.shown
                    sourceComponent: Item {
                        readonly property bool video: root.m.mediaVideo
                        readonly property bool shown: video || image.status !== Image.Error
                        width: video ? Math.min(320, root.bubbleMax - 16)
                                     : (image.status === Image.Ready ? image.paintedWidth : Math.min(160, root.bubbleMax - 16))
                        height: video ? Math.round(width * 9 / 16) : (image.status === Image.Ready ? image.paintedHeight : 90)
                        AnimatedImage {
                            id: image
                            objectName: "mediaImage"
                            visible: !parent.video
                            asynchronous: true
                            cache: true
                            // A still picture is one frame: nothing runs for it.
                            playing: root.m.mediaAnimated
                            source: !parent.video ? root.m.mediaUrl : ""
                            fillMode: Image.PreserveAspectFit
                            width: Math.min(320, root.bubbleMax - 16)
                            height: 260
                            horizontalAlignment: Image.AlignLeft
                            verticalAlignment: Image.AlignTop
                            MouseArea {
                                anchors.fill: parent
                                cursorShape: Qt.PointingHandCursor
                                onClicked: root.chat.openMedia(root.m.mediaUrl, false)
                            }
                        }
                        // By address: the multimedia module loads with the first video shown.
                        Loader {
                            id: videoLoader
                            objectName: "mediaVideo"
                            anchors.fill: parent
                            active: parent.video
                            source: active ? "VideoPlayer.qml" : ""
                            onLoaded: item.source = root.m.mediaUrl
                        }
                        Loader {
                            active: parent.video
                            anchors.right: parent.right
                            anchors.top: parent.top
                            anchors.margins: 4
                            sourceComponent: ChatIconButton {
                                    objectName: "openMediaButton"
                                    glyph: "⛶"
                                    title: I18n.tr.t("Открыть медиа")
                                    onClicked: root.chat.openMedia(root.m.mediaUrl, true)
                        }
                        }
                    }
                }

                PlainText {
                    id: body
                    objectName: "messageText"
                    visible: !media.wanted
                    width: parent.width
                    text: (root.m.richText || "") !== "" ? root.m.richText : (root.m.text || "")
                    textFormat: (root.m.richText || "") !== "" ? Text.RichText : Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.text
                    font.pixelSize: Theme.body
                    onLinkActivated: function(link) { root.chat.activateLink(link) }
                    HoverHandler {
                        enabled: body.textFormat === Text.RichText
                        cursorShape: body.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
                    }
                }

                PlainText {
                    id: stamp
                    objectName: "timeAndTicks"
                    anchors.right: parent.right
                    text: (root.m.edited ? I18n.tr.t("Отредактировано") + " · " : "") + (root.m.time || "")
                          + (root.own ? "  " + root.m.ticks : "")
                    color: Theme.muted
                    font.pixelSize: Theme.small - 2
                }
            }
        }

        Loader {
            id: reactionsRow
            anchors.right: root.own ? parent.right : undefined
            active: (root.m.reactions || []).length > 0 || root.chat.reactionPickerFor === root.m.messageId
            visible: active
            width: parent.width
            sourceComponent: Flow {
                spacing: 4
                layoutDirection: root.own ? Qt.RightToLeft : Qt.LeftToRight
                Repeater {
                    model: root.m.reactions || []
                    delegate: Rectangle {
                        required property var modelData
                        objectName: "reactionChip"
                        height: 24
                        width: chipText.implicitWidth + 14
                        radius: 12
                        color: modelData.me ? Theme.reactionMine : Theme.reaction
                        border.color: modelData.me ? Theme.accent : Theme.border
                        Row {
                            id: chipText
                            objectName: "reactionChipText"
                            anchors.centerIn: parent
                            spacing: 4
                            PlainText {
                                anchors.verticalCenter: parent.verticalCenter
                                text: EmojiFont.shaped(modelData.emoji)
                                font.family: EmojiFont.family
                                font.pixelSize: Theme.small
                            }
                            PlainText {
                                anchors.verticalCenter: parent.verticalCenter
                                text: modelData.count
                                color: Theme.text
                                font.pixelSize: Theme.small
                            }
                        }
                        PlainToolTip {
                            visible: chipMouse.containsMouse && text.length > 0
                            delay: 400
                            text: modelData.title
                        }
                        MouseArea {
                            id: chipMouse
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: root.chat.model.toggleReaction(root.m.messageId, modelData.emoji)
                        }
                    }
                }
            }
        }
    }
}
