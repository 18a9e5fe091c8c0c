import QtQuick
import QtQuick.Controls.Basic
import Vemra

// "Фон сервера": a preview of the pattern (18 glyphs, the server's own layout), five presets, the
// palette of emoji (up to four in the set) and "Сбросить узор". Works on a ServerSettingsModel.
Column {
    id: editor
    required property ServerSettingsModel settings
    spacing: 8

    PlainText {
        text: I18n.tr.t("Фон сервера")
        color: Theme.muted
        font.pixelSize: Theme.small
        font.weight: Font.DemiBold
    }
    PlainText {
        width: parent.width
        wrapMode: Text.Wrap
        text: I18n.tr.t("Монохромный узор из эмодзи по всему фону чата. Фон остаётся тёмным, как раньше. Виден всем участникам сервера.")
        color: Theme.faint
        font.pixelSize: Theme.small
    }
    Rectangle {
        objectName: "patternPreview"
        width: parent.width
        height: 96
        radius: 8
        color: Theme.content
        border.color: Theme.border
        clip: true
        WallpaperItem {
            id: preview
            anchors.fill: parent
            serverId: editor.settings.serverId
            wallpaper: editor.settings.wallpaper
            glyphCount: 18
        }
        PlainText {
            objectName: "patternPreviewLabel"
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            anchors.margins: 8
            text: I18n.tr.t(preview.hasPattern ? "Предпросмотр узора" : "Стандартный тёмный фон")
            color: Theme.muted
            font.pixelSize: Theme.small
        }
    }
    Flow {
        width: parent.width
        spacing: 6
        Repeater {
            model: editor.settings.presets
            delegate: Button {
                required property var modelData
                required property int index
                objectName: "preset_" + index
                text: modelData.shown + " " + I18n.tr.t(modelData.name)
                palette.buttonText: Theme.text
                background: Rectangle { radius: 6; color: parent.modelData.active ? Theme.accentSoft : Theme.content; border.color: parent.modelData.active ? Theme.accent : Theme.border }
                onClicked: editor.settings.applyPreset(index)
            }
        }
    }
    PlainText {
        text: I18n.tr.t("Эмодзи (до 4)")
        color: Theme.muted
        font.pixelSize: Theme.small
    }
    Flow {
        objectName: "emojiPalette"
        width: parent.width
        spacing: 4
        Repeater {
            model: editor.settings.palette
            delegate: AbstractButton {
                required property string modelData
                readonly property bool chosen: editor.settings.currentEmojis.indexOf(modelData) >= 0
                objectName: "paletteEmoji"
                width: 30
                height: 30
                hoverEnabled: true
                background: Rectangle { radius: 6; color: parent.chosen ? Theme.accentSoft : parent.hovered ? Theme.hover : "transparent"; border.color: parent.chosen ? Theme.accent : "transparent" }
                contentItem: PlainText {
                    text: parent.modelData
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: 16
                }
                onClicked: editor.settings.toggleEmoji(modelData)
            }
        }
    }
    Button {
        objectName: "resetPattern"
        visible: preview.hasPattern
        text: I18n.tr.t("Сбросить узор")
        palette.buttonText: Theme.text
        background: Rectangle { radius: 6; color: parent.hovered ? Theme.hover : Theme.content; border.color: Theme.border }
        onClicked: editor.settings.resetPattern()
    }
}
