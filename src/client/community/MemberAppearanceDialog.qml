import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import Vemra

// The user's own look on one server ("Оформление на сервере"), opened by "Ник и цвет на сервере":
// the server nick (at most 32 characters; "Сохранить" or Enter, then "Готово ✓" for 1600 ms) and
// the nick colour (16 swatches, the current one ringed and ticked; "Свой цвет"; "Сбросить"), each
// sent at once. The change shows before the service answers and is undone if it refuses.
DialogLayer {
    id: dialog
    objectName: "memberAppearanceDialog"
    boxName: "memberAppearanceBox"
    boxWidth: 440
    boxHeight: form.implicitHeight

    property string serverId: ""
    property var look: ({})
    property bool justSaved: false

    function open(id) {
        serverId = id
        look = appearance.myAppearance(id)
        nickField.text = look.nick || ""
        justSaved = false
        show()
        nickField.forceActiveFocus()
    }
    function refreshLook() { look = appearance.myAppearance(serverId) }

    ModerationMenu {
        id: appearance
        actions: typeof Client !== "undefined" ? Client.moderation : null
        onRevisionChanged: dialog.refreshLook()
        onAppearanceSaved: {
            dialog.justSaved = true
            savedTimer.restart()
        }
    }
    Timer {
        id: savedTimer
        interval: 1600
        onTriggered: dialog.justSaved = false
    }
    Connections {
        target: ProfileOverlays
        function onAppearanceRequested(serverId) { dialog.open(serverId) }
    }
    ColorDialog {
        id: customColor
        selectedColor: /^#[0-9a-fA-F]{6}$/.test(dialog.look.color || "") ? dialog.look.color : "#5865F2"
        onAccepted: appearance.saveColor(dialog.serverId, selectedColor.toString())
    }

    Column {
        id: form
        width: parent.width
        spacing: 12

        PlainText {
            text: I18n.tr.t("Оформление на сервере")
            color: Theme.text
            font.pixelSize: Theme.title + 2
            font.weight: Font.DemiBold
        }
        PlainText {
            width: parent.width
            wrapMode: Text.Wrap
            text: I18n.tr.t("Сервер") + " «" + (dialog.look.serverName || "") + "» — " + I18n.tr.t("видно только здесь")
            color: Theme.muted
            font.pixelSize: Theme.small
        }
        PlainText {
            text: I18n.tr.t("Ник на сервере")
            color: Theme.muted
            font.pixelSize: Theme.small
            font.weight: Font.DemiBold
        }
        Row {
            width: parent.width
            spacing: 8
            TextField {
                id: nickField
                objectName: "appearanceNick"
                width: parent.width - saveButton.width - 8
                maximumLength: 32
                placeholderText: dialog.look.myName || I18n.tr.t("Ник на этом сервере")
                color: Theme.text
                onAccepted: appearance.saveNick(dialog.serverId, text)
            }
            Button {
                id: saveButton
                objectName: "appearanceSave"
                text: dialog.justSaved ? I18n.tr.t("Готово") + " ✓" : I18n.tr.t("Сохранить")
                onClicked: appearance.saveNick(dialog.serverId, nickField.text)
            }
        }
        PlainText {
            text: I18n.tr.t("Цвет ника")
            color: Theme.muted
            font.pixelSize: Theme.small
            font.weight: Font.DemiBold
        }
        Flow {
            width: parent.width
            spacing: 8
            Repeater {
                model: appearance.nickColors()
                delegate: Rectangle {
                    required property string modelData
                    readonly property bool current: (dialog.look.color || "").toUpperCase() === modelData.toUpperCase()
                    objectName: "swatch-" + modelData
                    width: 28; height: 28; radius: 14
                    color: modelData
                    border.width: current ? 3 : 0
                    border.color: "white"
                    PlainText {
                        anchors.centerIn: parent
                        visible: parent.current
                        text: "✓"
                        color: "white"
                    }
                    TapHandler { onTapped: appearance.saveColor(dialog.serverId, parent.modelData) }
                }
            }
        }
        Row {
            spacing: 8
            Button {
                objectName: "appearanceCustomColor"
                text: I18n.tr.t("Свой цвет")
                onClicked: customColor.open()
            }
            Button {
                objectName: "appearanceReset"
                text: I18n.tr.t("Сбросить")
                onClicked: appearance.saveColor(dialog.serverId, "")
            }
        }
        PlainText {
            width: parent.width
            wrapMode: Text.Wrap
            text: I18n.tr.t("Цвет и ник отображаются у ваших сообщений и в списке участников. Если вам назначена роль с цветом — цвет берётся от неё; свой цвет используется, пока ролей нет.")
            color: Theme.faint
            font.pixelSize: Theme.small
        }
    }
}
