import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Vemra

// The input at the foot of a chat view: one message text per room (kept as the room's draft),
// edit and reply bars, "@"/"#" suggestions above the field, the emoji/GIF picker, and sending
// through the client's message actions. A failed send puts the text back.
Item {
    id: root

    property string roomId: ""
    property bool locked: false
    property string lockNotice: ""
    property bool compact: false
    property bool canEdit: true
    readonly property string editingId: model_.editingId
    // The suggestion the keyboard picks (Up/Down move it, Enter or Tab take it).
    property int suggestionIndex: 0
    readonly property alias composerModel: model_

    function startEdit(messageId, text) {
        model_.startEdit(messageId, text)
        input.forceActiveFocus()
        input.cursorPosition = input.length
    }
    function startReply(messageId, authorName, text) {
        model_.startReply(messageId, authorName, text)
        input.forceActiveFocus()
    }
    // With suggestions shown: Up/Down move, Enter or Tab pick, Escape closes them.
    function suggestionKey(event) {
        const count = model_.suggestions.length
        if (!suggestionBox.visible || count === 0)
            return false
        if (event.key === Qt.Key_Down || event.key === Qt.Key_Up)
            suggestionIndex = (suggestionIndex + (event.key === Qt.Key_Down ? 1 : count - 1)) % count
        else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Tab)
            model_.pickSuggestion(Math.min(suggestionIndex, count - 1))
        else if (event.key === Qt.Key_Escape)
            model_.dismissSuggestions()
        else
            return false
        event.accepted = true
        return true
    }

    // Escape closes the top-most of the picker, the edit and the reply; else it goes on up.
    function escapeKey(event) {
        if (event.key !== Qt.Key_Escape)
            return false
        if (model_.pickerOpen)
            model_.pickerOpen = false
        else if (model_.editingId !== "")
            model_.cancelEdit()
        else if (model_.replyToId !== "")
            model_.cancelReply()
        else
            return false
        event.accepted = true
        return true
    }

    function submit() {
        model_.submit()
    }

    implicitHeight: column.implicitHeight + 16
    implicitWidth: 400

    ComposerModel {
        id: model_
        objectName: "composerModel"
        client: typeof Client !== "undefined" ? Client : null
        roomId: root.roomId
        locked: root.locked
        canEdit: root.canEdit
    }

    // The field follows the model (room change, pick, send, restore); the model takes what the
    // user types and may refuse it (over 500 characters), which puts the field back.
    Connections {
        target: model_
        function onTextChanged() {
            if (input.text !== model_.text) {
                input.text = model_.text
                input.cursorPosition = input.length
            }
        }
        function onSuggestionsChanged() { root.suggestionIndex = 0 }
    }

    // --- Suggestions, above the composer.
    Rectangle {
        id: suggestionBox
        objectName: "suggestions"
        visible: !root.locked && model_.suggestions.length > 0
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.top
        anchors.margins: 8
        height: suggestionList.contentHeight + 8
        color: Theme.raised
        border.color: Theme.border
        radius: 6
        z: 2

        ListView {
            id: suggestionList
            anchors.fill: parent
            anchors.margins: 4
            interactive: false
            model: model_.suggestions
            delegate: ItemDelegate {
                required property int index
                required property var modelData
                readonly property string shown: model_.suggestionPrefix + modelData.name
                objectName: "suggestion"
                width: suggestionList.width
                height: 34
                background: Rectangle {
                    radius: 4
                    color: index === root.suggestionIndex ? Theme.selected
                                                          : (parent.hovered ? Theme.hover : "transparent")
                }
                // Picking rebuilds the list and destroys this row: focus first.
                onClicked: {
                    input.forceActiveFocus()
                    model_.pickSuggestion(index)
                }
                contentItem: RowLayout {
                    spacing: 8
                    FramedAvatar {
                        visible: model_.suggestionPrefix === "@"
                        picture: modelData.avatar
                        name: modelData.name
                        frameId: modelData.avatarFrame
                        size: 24
                        Layout.preferredWidth: implicitWidth
                        Layout.preferredHeight: implicitHeight
                    }
                    PlainLabel {
                        text: shown
                        color: Theme.text
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                }
            }
        }
    }

    // --- The picker, above the emoji button; made only while open (288 emoji are not free).
    // It opens over the emoji button, its left edge at the button's, kept 8 pixels inside the composer.
    Loader {
        id: pickerPlace
        active: model_.pickerOpen
        x: item ? Math.max(8, Math.min(emojiButton.mapToItem(root, 0, 0).x, root.width - item.width - 8)) : 0
        anchors.bottom: parent.top
        z: 3
        sourceComponent: EmojiPicker {
            objectName: "picker"
            // Never wider than the composer less 1 rem.
            width: Math.min(implicitWidth, root.width - 16)
            anchorItem: emojiButton
            onEmojiPicked: emoji => {
                model_.appendEmoji(emoji)
                input.forceActiveFocus()
            }
            onGifPicked: gif => model_.sendGif(gif)
            onCloseRequested: model_.pickerOpen = false
        }
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 8
        spacing: 4

        RowLayout {
            objectName: "editBar"
            visible: model_.editingId.length > 0
            Layout.fillWidth: true
            PlainLabel {
                text: I18n.tr.t("Редактирование сообщения...")
                color: Theme.accentSoft
                font.pixelSize: Theme.small
                Layout.fillWidth: true
            }
            ChatIconButton {
                objectName: "editClose"
                glyph: "✕"
                title: I18n.tr.t("Закрыть")
                onClicked: model_.cancelEdit()
            }
        }

        RowLayout {
            objectName: "replyBar"
            visible: model_.replyToId.length > 0
            Layout.fillWidth: true
            PlainLabel {
                objectName: "replyText"
                text: I18n.tr.t("В ответ на") + " " + model_.replyName + ": " + model_.replyPreview
                color: Theme.muted
                font.pixelSize: Theme.small
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            ChatIconButton {
                objectName: "replyClose"
                glyph: "✕"
                title: I18n.tr.t("Закрыть")
                onClicked: model_.cancelReply()
            }
        }

        PlainLabel {
            objectName: "lockNotice"
            visible: root.locked
            text: root.lockNotice.length > 0 ? root.lockNotice : I18n.tr.t("У вас нет права писать в этом канале")
            color: Theme.muted
            font.pixelSize: Theme.small
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 6

            ToolButton {
                id: emojiButton
                objectName: "emojiButton"
                readonly property string tip: I18n.tr.t("Эмодзи")
                text: "☺"
                font.pixelSize: 20
                palette.buttonText: Theme.muted
                enabled: !root.locked
                onClicked: model_.pickerOpen = !model_.pickerOpen
                PlainToolTip {
                    visible: emojiButton.hovered
                    delay: 400
                    text: emojiButton.tip
                }
                Layout.alignment: Qt.AlignBottom
                flat: true
                background: Rectangle {
                    implicitWidth: 36
                    implicitHeight: 36
                    radius: 8
                    color: emojiButton.down || model_.pickerOpen ? Theme.selected
                         : emojiButton.hovered ? Theme.hover : "transparent"
                }
            }

            Rectangle {
                color: Theme.raised
                radius: 8
                border.color: input.activeFocus ? Theme.accent : Theme.border
                Layout.fillWidth: true
                // Grows with the text up to 120 pixels, then scrolls.
                Layout.preferredHeight: Math.min(120, input.implicitHeight + 4)

                ScrollView {
                    id: scroller
                    anchors.fill: parent
                    anchors.margins: 2
                    clip: true

                    TextArea {
                        cursorDelegate: Caret { }
                        id: input
                        objectName: "input"
                        enabled: !root.locked
                        wrapMode: TextEdit.Wrap
                        textFormat: TextEdit.PlainText
                        color: Theme.text
                        selectByMouse: true
                        background: null
                        placeholderText: model_.editingId.length > 0 ? I18n.tr.t("Отредактируйте текст...")
                            : root.locked ? I18n.tr.t("Чтение...") : I18n.tr.t("Написать...")
                        placeholderTextColor: Theme.faint
                        Component.onCompleted: text = model_.text

                        onTextChanged: {
                            if (text === model_.text)
                                return
                            if (!model_.setText(text)) {
                                const back = cursorPosition - (text.length - model_.text.length)
                                text = model_.text
                                cursorPosition = Math.max(0, Math.min(back, length))
                            }
                        }

                        Keys.onPressed: event => {
                            if (root.suggestionKey(event) || root.escapeKey(event))
                                return
                            if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
                                return
                            event.accepted = true
                            // A line break is inserted by hand so it is a plain "\n".
                            if (root.compact || (event.modifiers & Qt.ShiftModifier)) {
                                if (selectedText.length > 0)
                                    remove(selectionStart, selectionEnd)
                                insert(cursorPosition, "\n")
                            } else {
                                model_.submit()
                            }
                        }
                    }
                }
            }

            Button {
                id: sendButton
                objectName: "sendButton"
                text: I18n.tr.t("Отправить")
                visible: model_.canSend
                enabled: model_.canSend
                background: Rectangle {
                    implicitHeight: 36
                    radius: 8
                    color: sendButton.down ? Theme.ownBubble : sendButton.hovered ? Theme.accentSoft : Theme.accent
                }
                contentItem: PlainText {
                    text: sendButton.text
                    color: "white"
                    font.pixelSize: Theme.body
                    font.weight: Font.DemiBold
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: {
                    model_.submit()
                    input.forceActiveFocus()
                }
                Layout.alignment: Qt.AlignBottom
            }
        }
    }
}
