import QtQuick
import QtQuick.Controls.Basic
import Vemra

// The rail's tooltip: beside its item, to the right, since the rail sits at the window's edge.
PlainToolTip {
    id: tip

    property bool shown: false

    visible: shown && text.length > 0
    delay: 300
    x: parent ? parent.width + 10 : 0
    y: parent ? (parent.height - height) / 2 : 0
    font.pixelSize: 13
    font.weight: Font.DemiBold
}
