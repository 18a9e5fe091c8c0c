import QtQuick
import Vemra

// A dialog over the whole window: a shade with a box in the middle. Escape or a click on the shade
// closes it (not while `busy`); on closing, the keyboard goes back to whatever had it before the
// dialog opened. The dialog's content goes into the box, `boxHeight` high.
FocusScope {
    id: layer

    visible: false

    property bool busy: false
    property real boxWidth: 420
    property real boxHeight: 0
    property alias boxName: box.objectName
    default property alias content: body.data

    signal closed()

    function show() {
        if (!visible)
            returnFocus = Window.activeFocusItem
        visible = true
    }

    function close() {
        if (!visible)
            return
        visible = false
        if (returnFocus && returnFocus.visible)
            returnFocus.forceActiveFocus()
        returnFocus = null
        layer.closed()
    }

    property Item returnFocus: null

    Keys.onEscapePressed: if (!busy) close()

    Rectangle {
        anchors.fill: parent
        color: "#b3000000"
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            onClicked: if (!layer.busy) layer.close()
        }
    }

    Rectangle {
        id: box
        anchors.centerIn: parent
        width: Math.min(layer.boxWidth, parent.width - 32)
        height: layer.boxHeight + 40
        radius: 12
        color: Theme.raised
        border.color: Theme.border

        // Presses inside stay inside.
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }

        Item {
            id: body
            x: 20
            y: 20
            width: parent.width - 40
            height: layer.boxHeight
        }
    }
}
