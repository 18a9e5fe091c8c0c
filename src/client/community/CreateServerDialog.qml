import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import Vemra

// "Создать сервер": a name (focused) and an optional icon picked from disk and prepared (256 px at
// most). "Создать" and Enter act only when the trimmed name is not empty; the dialog closes once
// the creation is asked for, and the new server opens when the service made it. Opened from the
// rail's "+" through ServerOverlays.
DialogLayer {
    id: dialog
    objectName: "createServerDialog"
    boxName: "createServerBox"
    boxWidth: 420
    boxHeight: form.implicitHeight

    property string icon: ""

    function open() {
        field.text = ""
        icon = ""
        show()
        field.forceActiveFocus()
    }
    function create() {
        if (field.text.trim() === "")
            return
        Client.servers.requestCreateServer(field.text, icon)
        close()
    }

    Connections {
        target: ServerOverlays
        function onCreateServerRequested() { dialog.open() }
    }

    ImagePicker {
        id: picker
        onPicked: picture => dialog.icon = picture
        onFailed: text => Client.store.pushToast(text !== "" ? text : "Не удалось загрузить иконку", "error")
    }
    FileDialog {
        id: iconFiles
        fileMode: FileDialog.OpenFile
        nameFilters: picker.nameFilters
        onAccepted: picker.fileChosen(selectedFile)
        onRejected: picker.fileChosen("")
    }
    Connections {
        target: picker
        function onFileWanted() { iconFiles.open() }
    }

    Column {
        id: form
        width: parent.width
        spacing: 12

        PlainText {
            text: I18n.tr.t("Создать сервер")
            color: Theme.text
            font.pixelSize: Theme.title + 2
            font.weight: Font.DemiBold
        }
        PlainText {
            width: parent.width
            wrapMode: Text.Wrap
            text: I18n.tr.t("Автоматически создаётся текстовый и голосовой канал")
            color: Theme.muted
            font.pixelSize: Theme.small + 1
        }
        Row {
            spacing: 12
            ServerIconTile {
                objectName: "createServerIcon"
                anchors.verticalCenter: parent.verticalCenter
                size: 48
                icon: dialog.icon
                name: field.text.trim()
            }
            Button {
                objectName: "createServerPickIcon"
                anchors.verticalCenter: parent.verticalCenter
                text: I18n.tr.t("Загрузить картинку")
                enabled: !picker.waiting
                palette.buttonText: Theme.text
                background: Rectangle { radius: 6; color: parent.hovered ? Theme.hover : Theme.content; border.color: Theme.border }
                onClicked: picker.pickImage(256)
            }
        }
        TextField {
            id: field
            objectName: "createServerName"
            width: parent.width
            cursorDelegate: Caret { }
            placeholderText: I18n.tr.t("Название сервера...")
            placeholderTextColor: Theme.faint
            color: Theme.text
            selectByMouse: true
            background: Rectangle { radius: 6; color: Theme.content; border.color: field.activeFocus ? Theme.accent : Theme.border }
            onAccepted: dialog.create()
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            Button {
                objectName: "createServerCancel"
                text: I18n.tr.t("Отмена")
                palette.buttonText: Theme.text
                background: Rectangle { radius: 6; color: parent.hovered ? Theme.hover : Theme.content; border.color: Theme.border }
                onClicked: dialog.close()
            }
            Button {
                objectName: "createServerSubmit"
                text: I18n.tr.t("Создать")
                enabled: field.text.trim() !== ""
                palette.buttonText: "white"
                palette.disabled.buttonText: Theme.muted
                background: Rectangle { radius: 6; color: parent.enabled ? Theme.accent : Theme.selected }
                onClicked: dialog.create()
            }
        }
    }
}
