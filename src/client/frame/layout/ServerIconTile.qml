import QtQuick
import Vemra

// A server's icon in a rounded square: its picture, or a short text on a dark tile (the icon's own
// glyph, else the name's first two letters).
Item {
    id: tile

    property string icon: ""
    property string name: ""
    property int size: 48
    property real radius: Math.round(0.32 * size)

    readonly property bool picture: ServerIcons.isPicture(icon)
    readonly property bool showsText: !picture || image.status === AvatarPicture.Error
        || image.status === AvatarPicture.Null

    width: size
    height: size

    AvatarPicture {
        id: image
        anchors.fill: parent
        visible: tile.picture && !tile.showsText
        source: tile.picture ? tile.icon : ""
        radius: tile.radius
    }

    Rectangle {
        anchors.fill: parent
        visible: tile.showsText
        radius: tile.radius
        color: "#1c1c24"

        PlainText {
            anchors.centerIn: parent
            text: ServerIcons.tileText(tile.picture ? "" : tile.icon, tile.name)
            color: Theme.text
            font.bold: true
            font.pixelSize: Math.max(10, Math.round(0.3 * tile.size))
        }
    }
}
