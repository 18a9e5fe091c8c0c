import QtQuick
import QtQuick.Controls.Basic
import Vemra

// The menus' small questions: a confirmation (a text with "Отмена" and "Удалить") or a one-line
// prompt (a label, a field holding the initial text, "Отмена" and "OK"). Escape or "Отмена"
// cancels and calls nothing; the answer's callback runs after the dialog closed. Asked through
// ServerOverlays.confirm() and ServerOverlays.prompt().
DialogLayer {
    id: dialog
    objectName: "questionDialog"
    boxName: "questionBox"
    boxWidth: 400
    boxHeight: form.implicitHeight

    property bool asksText: false
    property string question: ""
    property var pendingAnswer: null

    function confirm(text, accepted) {
        asksText = false
        question = text
        pendingAnswer = accepted
        show()
        okButton.forceActiveFocus()
    }
    function prompt(label, initial, accepted) {
        asksText = true
        question = label
        field.text = initial || ""
        pendingAnswer = accepted
        show()
        field.selectAll()
        field.forceActiveFocus()
    }
    function answer() {
        const callback = pendingAnswer
        const text = field.text
        pendingAnswer = null
        close()
        if (callback)
            asksText ? callback(text) : callback()
    }

    onClosed: pendingAnswer = null

    Connections {
        target: ServerOverlays
        function onConfirmRequested(text, accepted) { dialog.confirm(text, accepted) }
        function onPromptRequested(label, initial, accepted) { dialog.prompt(label, initial, accepted) }
    }

    Column {
        id: form
        width: parent.width
        spacing: 14

        PlainText {
            objectName: "questionText"
            width: parent.width
            wrapMode: Text.Wrap
            text: dialog.question
            color: Theme.text
            font.pixelSize: Theme.body
        }
        TextField {
            id: field
            objectName: "questionField"
            visible: dialog.asksText
            width: parent.width
            cursorDelegate: Caret { }
            color: Theme.text
            selectByMouse: true
            background: Rectangle { radius: 6; color: Theme.content; border.color: field.activeFocus ? Theme.accent : Theme.border }
            onAccepted: dialog.answer()
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            Button {
                objectName: "questionCancel"
                text: I18n.tr.t("Отмена")
                palette.buttonText: Theme.text
                background: Rectangle { radius: 6; color: parent.hovered ? Theme.hover : Theme.content; border.color: Theme.border }
                onClicked: dialog.close()
            }
            Button {
                id: okButton
                objectName: "questionOk"
                text: I18n.tr.t(dialog.asksText ? "ОК" : "Удалить")
                palette.buttonText: "white"
                background: Rectangle { radius: 6; color: dialog.asksText ? Theme.accent : Theme.error }
                onClicked: dialog.answer()
                Keys.onReturnPressed: dialog.answer()
            }
        }
    }
}
