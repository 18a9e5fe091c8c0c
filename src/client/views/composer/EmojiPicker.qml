import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Vemra

// The picker panel: an emoji tab over the built-in set and a GIF tab searching the service. The
// composer's picker and a message's reaction picker (titled "Реакция"). A press anywhere outside
// the panel — except on `anchorItem`, the button that toggles it — asks to close it. Each opening
// starts afresh on the emoji tab with the first category.
Rectangle {
    id: root

    property string title: ""
    property bool gifEnabled: true
    // Presses on this item (the toggling button) do not count as outside.
    property Item anchorItem: null

    signal emojiPicked(string emoji)
    signal gifPicked(var gif)
    signal closeRequested()

    property int tab: 0 // 0: emoji, 1: GIF
    property string emojiQuery: ""
    property string gifQuery: ""
    property int categoryIndex: 0

    readonly property bool onGifTab: tab === 1 && gifEnabled

    // Escape from anywhere inside (the search field) closes the panel.
    Keys.onEscapePressed: event => {
        event.accepted = true
        root.closeRequested()
    }

    // 320 pixels, never wider than the window less 1 rem; an embedding view that knows its own
    // width caps it further by setting `width` (a popup takes the implicit size).
    implicitWidth: Window.width > 0 ? Math.min(320, Window.width - 16) : 320
    implicitHeight: 380
    color: Theme.raised
    border.color: Theme.border
    radius: 8

    function reset() {
        tab = 0
        emojiQuery = ""
        gifQuery = ""
        categoryIndex = 0
        search.text = ""
        gifs.cancel()
    }

    onVisibleChanged: if (visible) reset()
    Component.onCompleted: reset()

    onTabChanged: {
        // Read `tab` itself: the derived flag may not have followed yet.
        const gif = tab === 1 && gifEnabled
        search.text = gif ? gifQuery : emojiQuery
        if (gif)
            gifs.search(gifQuery)
        else
            gifs.cancel()
    }

    EmojiSearchModel {
        id: emojis
        query: root.emojiQuery
    }

    GifSearchModel {
        id: gifs
        objectName: "gifSearch"
        client: typeof Client !== "undefined" ? Client : null
    }

    // Catches presses anywhere in the window while the panel shows, lets them through, and asks
    // to close when they land outside.
    MouseArea {
        id: outside
        parent: root.Window.window ? root.Window.window.contentItem : root
        anchors.fill: parent
        z: 100000
        enabled: root.visible
        visible: root.visible
        acceptedButtons: Qt.AllButtons
        propagateComposedEvents: true
        onPressed: mouse => {
            mouse.accepted = false
            if (!root.containsScenePoint(outside.mapToItem(null, mouse.x, mouse.y)))
                root.closeRequested()
        }
    }

    function containsScenePoint(p) {
        const inPanel = root.mapFromItem(null, p.x, p.y)
        if (root.contains(inPanel))
            return true
        if (anchorItem) {
            const inAnchor = anchorItem.mapFromItem(null, p.x, p.y)
            if (anchorItem.contains(inAnchor))
                return true
        }
        return false
    }


    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 8
        spacing: 6

        PlainLabel {
            objectName: "pickerTitle"
            visible: root.title.length > 0
            text: root.title
            color: Theme.text
            font.pixelSize: Theme.body
            font.bold: true
        }

        RowLayout {
            spacing: 4
            Repeater {
                model: root.gifEnabled ? ["Эмодзи", "GIF"] : ["Эмодзи"]
                delegate: Button {
                    required property int index
                    required property string modelData
                    objectName: "tab" + index
                    text: I18n.tr.t(modelData)
                    flat: true
                    checkable: true
                    checked: root.tab === index
                    onClicked: root.tab = index
                    palette.buttonText: checked ? Theme.text : Theme.muted
                    background: Rectangle {
                        radius: 6
                        color: parent.checked ? Theme.selected : parent.hovered ? Theme.hover : "transparent"
                    }
                }
            }
        }

        TextField {
            cursorDelegate: Caret { }
            id: search
            objectName: "pickerSearch"
            Layout.fillWidth: true
            placeholderText: root.onGifTab ? I18n.tr.t("Найти гифку...") : I18n.tr.t("Найти эмодзи...")
            placeholderTextColor: Theme.faint
            color: Theme.text
            selectByMouse: true
            background: Rectangle {
                radius: 6
                color: Theme.content
                border.color: search.activeFocus ? Theme.accent : Theme.border
            }
            onTextChanged: {
                if (root.tab === 1 && root.gifEnabled) {
                    if (root.gifQuery !== text) {
                        root.gifQuery = text
                        gifs.search(text)
                    }
                } else {
                    root.emojiQuery = text
                }
            }
        }

        // --- Emoji tab.
        RowLayout {
            objectName: "categoryBar"
            visible: !root.onGifTab && !emojis.searching
            spacing: 2
            Repeater {
                model: emojis.categories
                delegate: ToolButton {
                    required property int index
                    required property var modelData
                    readonly property string tip: I18n.tr.t(modelData.name)
                    objectName: "category_" + modelData.id
                    text: EmojiFont.shaped(modelData.icon)
                    palette.buttonText: Theme.text
                    font.family: EmojiFont.family
                    font.pixelSize: 18
                    checkable: true
                    checked: root.categoryIndex === index
                    onClicked: root.categoryIndex = index
                    background: Rectangle {
                        radius: 6
                        color: parent.checked ? Theme.selected : parent.hovered ? Theme.hover : "transparent"
                    }
                    PlainToolTip {
                        visible: parent.hovered
                        delay: 400
                        text: parent.tip
                    }
                    Layout.preferredWidth: 34
                    Layout.preferredHeight: 34
                }
            }
        }

        ListView {
            id: emojiSections
            objectName: "emojiSections"
            visible: !root.onGifTab && !(emojis.searching && emojis.results.length === 0)
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 6
            model: emojis.searching ? emojis.results : [emojis.categories[root.categoryIndex]]
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            delegate: Column {
                required property var modelData
                objectName: "section_" + modelData.id
                width: emojiSections.width
                spacing: 4
                PlainLabel {
                    objectName: "sectionName"
                    text: I18n.tr.t(modelData.name)
                    color: Theme.muted
                    font.pixelSize: Theme.small
                }
                Grid {
                    columns: 8
                    Repeater {
                        model: modelData.entries
                        delegate: ItemDelegate {
                            required property var modelData
                            readonly property string emoji: modelData.emoji
                            readonly property string tip: modelData.keywords
                            objectName: "emoji"
                            width: Math.floor(emojiSections.width / 8)
                            height: width
                            padding: 0
                            background: Rectangle {
                                radius: 6
                                color: parent.hovered ? Theme.hover : "transparent"
                            }
                            contentItem: PlainText {
                                text: EmojiFont.shaped(modelData.emoji)
                                color: Theme.text
                                font.family: EmojiFont.family
                                font.pixelSize: 22
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                            }
                            PlainToolTip {
                                visible: parent.hovered
                                delay: 400
                                text: parent.tip
                            }
                            onClicked: root.emojiPicked(emoji)
                        }
                    }
                }
            }
        }

        PlainLabel {
            objectName: "emojiNothing"
            visible: !root.onGifTab && emojis.searching && emojis.results.length === 0
            text: I18n.tr.t("Ничего не найдено")
            color: Theme.muted
            Layout.alignment: Qt.AlignHCenter
        }

        // --- GIF tab.
        RowLayout {
            objectName: "gifLoading"
            visible: root.onGifTab && gifs.loading
            Layout.alignment: Qt.AlignHCenter
            BusyIndicator {
                running: parent.visible
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
            }
            PlainLabel {
                text: I18n.tr.t("Загрузка гифок...")
                color: Theme.muted
            }
        }

        PlainLabel {
            objectName: "gifStatus"
            visible: root.onGifTab && text.length > 0
            text: gifs.statusText.length > 0 ? I18n.tr.t(gifs.statusText) : ""
            color: gifs.failed ? Theme.error : Theme.muted
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
        }

        GridView {
            id: gifGrid
            objectName: "gifGrid"
            visible: root.onGifTab && !gifs.loading
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            cellWidth: Math.floor(width / 2)
            cellHeight: 100
            model: gifs.results
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            delegate: ItemDelegate {
                required property var modelData
                readonly property string tip: modelData.title ? modelData.title : I18n.tr.t("Отправить гифку")
                objectName: "gif"
                width: gifGrid.cellWidth - 4
                height: gifGrid.cellHeight - 4
                padding: 0
                background: Rectangle {
                    radius: 6
                    color: parent.hovered ? Theme.hover : Theme.content
                }
                // Delegates exist only for rows in view, so previews load as they scroll in.
                contentItem: Image {
                    source: modelData.preview
                    asynchronous: true
                    cache: true
                    fillMode: Image.PreserveAspectCrop
                    sourceSize.width: width
                }
                PlainToolTip {
                    visible: parent.hovered
                    delay: 400
                    text: parent.tip
                }
                onClicked: root.gifPicked(modelData)
            }
        }
    }
}
