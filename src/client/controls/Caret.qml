import QtQuick
import Vemra

// The text cursor of every field: lit while the field has the focus; it blinks for a few seconds after
// its text or position moves, then stays lit. A field focused for the user (a form's first field)
// does not blink at all until they type. A cursor that blinks for ever redraws the window twice a
// second while nobody types (the whole idle cost of a screen with a focused field).
Rectangle {
    id: caret

    // The field this cursor belongs to: the text input that made it.
    readonly property Item field: parent
    property bool lit: true

    width: 2
    color: Theme.text
    visible: field !== null && field.activeFocus && !field.readOnly && field.selectionStart === field.selectionEnd
             && lit

    function wake() {
        lit = true
        blink.ticks = 0
        blink.restart()
    }

    Timer {
        id: blink
        objectName: "caretBlink"
        property int ticks: 0
        interval: 530
        repeat: true
        onTriggered: {
            caret.lit = !caret.lit
            // About five seconds of blinking, ending lit.
            if (++ticks >= 10) {
                stop()
                caret.lit = true
            }
        }
    }

    Connections {
        target: caret.field
        function onActiveFocusChanged() {
            blink.stop()
            caret.lit = true
        }
        function onCursorPositionChanged() { caret.wake() }
        function onTextChanged() { caret.wake() }
    }
}
