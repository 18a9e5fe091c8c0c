import QtQuick
import Vemra

// A red count ("9+" already made by the caller); nothing for an empty text.
Rectangle {
    id: badge

    property string text: ""

    visible: text !== ""
    height: 18
    width: Math.max(18, label.implicitWidth + 10)
    radius: 9
    color: Theme.badge

    PlainText {
        id: label
        anchors.centerIn: parent
        text: badge.text
        color: "white"
        font.pixelSize: 11
        font.weight: Font.Bold
    }
}
