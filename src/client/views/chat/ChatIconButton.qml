import QtQuick
import QtQuick.Controls.Basic
import Vemra

// A small glyph button with a title shown on hover (and given to accessibility).
AbstractButton {
    id: control

    property string glyph: ""
    property string title: ""

    implicitWidth: 30
    implicitHeight: 30
    Accessible.name: title
    hoverEnabled: true
    PlainToolTip {
        visible: control.hovered && control.title !== ""
        delay: 400
        text: control.title
    }

    background: Rectangle {
        radius: 6
        color: control.down ? Theme.selected : (control.hovered ? Theme.hover : "transparent")
    }
    contentItem: PlainText {
        text: control.glyph
        // Emoji glyphs (🔔) in colour; others fall back to the text font.
        font.family: EmojiFont.family
        color: Theme.muted
        font.pixelSize: Theme.title
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
