import QtQuick
import QtQuick.Controls.Basic
import Vemra

// A server's or a person's badge: a small check mark, gold for partners, blue for the official
// mark, nothing without a badge.
Rectangle {
    id: mark

    property string badge: ""
    property int size: 14

    readonly property bool partner: badge === "partner"

    visible: badge.length > 0
    width: size
    height: size
    radius: size / 2
    color: partner ? "#f0b429" : "#4f8cff"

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
    ToolTip.visible: hover.hovered
    ToolTip.delay: 400
    ToolTip.text: partner ? I18n.tr.t("Партнёр VEMRA") : I18n.tr.t("Официальная галочка")
}
