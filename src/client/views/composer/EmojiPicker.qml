import QtQuick
import QtQuick.Controls
import Vemra

// The emoji and GIF picker panel; the composer's picker and the reaction picker.
Item {
    id: root

    property string title: ""
    property bool gifEnabled: true

    signal emojiPicked(string emoji)
    signal gifPicked(var gif)
    signal closeRequested()

    width: 320
    implicitHeight: 360
}
