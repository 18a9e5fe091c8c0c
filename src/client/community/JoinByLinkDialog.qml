import QtQuick
import QtQuick.Controls.Basic
import Vemra

// The join-by-link dialog: a field for an invite code or a whole invite link and "Вступить на
// сервер" (or Enter). A failure is shown under the field and the dialog stays; a success opens the
// server, tells so in a toast and closes the dialog. Escape, "Отмена" or a click beside the box
// close it. Fills the window over a shade; the toasts stay above it.
DialogLayer {
    id: dialog
    objectName: "joinByLinkDialog"
    boxName: "joinByLinkBox"
    boxWidth: 440
    boxHeight: form.implicitHeight
    busy: join.busy

    // Shows the dialog, its field holding `code` (an invite handed over by the system, or empty).
    function open(code) {
        join.reset()
        field.text = code || ""
        show()
        field.forceActiveFocus()
    }

    // A closed dialog forgets an answer still on its way.
    onClosed: join.reset()

    JoinByLinkModel {
        id: join
        actions: typeof Client !== "undefined" ? Client.community : null
        onJoined: dialog.close()
    }

    Column {
        id: form
        width: parent.width
        spacing: 12

        PlainText {
            text: I18n.tr.t("Вступить по ссылке")
            color: Theme.text
            font.pixelSize: Theme.title + 2
            font.weight: Font.DemiBold
        }
        PlainText {
            width: parent.width
            wrapMode: Text.Wrap
            text: I18n.tr.t("Вставь код или полную ссылку-приглашение")
            color: Theme.muted
            font.pixelSize: Theme.small + 1
        }

        TextField {
            cursorDelegate: Caret { }
            id: field
            objectName: "joinByLinkField"
            width: parent.width
            // Read-only while the join runs: the keyboard stays here for another try.
            readOnly: join.busy
            placeholderText: I18n.tr.t("https://.../invite/XXXXXXXX  или просто XXXXXXXX")
            placeholderTextColor: Theme.faint
            color: Theme.text
            font.pixelSize: Theme.body - 1
            selectByMouse: true
            background: Rectangle {
                radius: 6
                color: Theme.content
                border.color: join.error !== "" ? Theme.error : (field.activeFocus ? Theme.accent : Theme.border)
            }
            onAccepted: join.join(text)
        }
        PlainText {
            objectName: "joinByLinkError"
            width: parent.width
            visible: join.error !== ""
            wrapMode: Text.Wrap
            text: I18n.tr.t(join.error)
            color: Theme.error
            font.pixelSize: Theme.small + 1
        }

        Row {
            anchors.right: parent.right
            spacing: 8
            Button {
                objectName: "joinByLinkCancel"
                text: I18n.tr.t("Отмена")
                enabled: !join.busy
                palette.buttonText: Theme.text
                background: Rectangle { radius: 6; color: parent.hovered ? Theme.hover : Theme.content; border.color: Theme.border }
                onClicked: dialog.close()
            }
            Button {
                objectName: "joinByLinkSubmit"
                text: I18n.tr.t("Вступить на сервер")
                enabled: !join.busy
                palette.buttonText: "white"
                palette.disabled.buttonText: Theme.muted
                background: Rectangle { radius: 6; color: parent.enabled ? Theme.accent : Theme.selected }
                onClicked: join.join(field.text)
            }
        }
    }
}
