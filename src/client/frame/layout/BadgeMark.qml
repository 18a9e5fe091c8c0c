import QtQuick
import QtQuick.Controls.Basic
import Vemra

// A server's or a person's badge: a filled check mark after the name, sized by the caller, gold
// for partners and blue for the official mark, with a soft glow of its own colour. Nothing
// without a badge.
Item {
    id: mark

    property string badge: ""
    property int size: 14

    readonly property bool partner: badge === "partner"
    readonly property color tint: partner ? "#f0b429" : "#4f8cff"
    readonly property string title: partner ? I18n.tr.t("Партнёр VEMRA") : I18n.tr.t("Официальная галочка")

    visible: badge.length > 0
    width: size
    height: size

    // The glow: two fading rings of the badge's colour around the disc, outside the layout box.
    Repeater {
        model: [{ grow: 0.7, alpha: 0.12 }, { grow: 0.35, alpha: 0.22 }]
        Rectangle {
            required property var modelData
            anchors.centerIn: parent
            width: mark.size * (1 + modelData.grow)
            height: width
            radius: width / 2
            color: Qt.rgba(mark.tint.r, mark.tint.g, mark.tint.b, modelData.alpha)
        }
    }

    Rectangle {
        objectName: "badgeDisc"
        anchors.fill: parent
        radius: width / 2
        color: mark.tint
    }

    Icon {
        anchors.centerIn: parent
        name: "check"
        color: "white"
        size: Math.round(mark.size * 0.8)
        strokeWidth: 3.5
    }

    HoverHandler {
        id: hover
    }
    PlainToolTip {
        visible: hover.hovered && text.length > 0
        delay: 400
        text: mark.title
    }
}
