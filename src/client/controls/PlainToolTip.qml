import QtQuick
import QtQuick.Controls.Basic
import Vemra

// A tooltip whose text is shown as it is (see PlainText); the attached ToolTip interprets markup.
ToolTip {
    id: tip
    font.pixelSize: 12
    contentItem: PlainText {
        text: tip.text
        color: Theme.text
        font: tip.font
        wrapMode: Text.Wrap
    }
    background: Rectangle {
        color: "#111116"
        radius: 6
        border.width: 1
        border.color: Theme.border
    }
}
