import QtQuick
import QtQuick.Controls.Basic
import Vemra

// "Права роли": one check box per permission key, in the editor's order; a click toggles the key.
Column {
    id: picker
    spacing: 2

    property var keys: []
    property var chosen: []
    signal toggled(string key)

    // The list with `key` added or taken away.
    function toggle(list, key) {
        const out = list.slice()
        const at = out.indexOf(key)
        if (at >= 0)
            out.splice(at, 1)
        else
            out.push(key)
        return out
    }

    PlainText {
        text: I18n.tr.t("Права роли")
        color: Theme.muted
        font.pixelSize: Theme.small
        font.weight: Font.DemiBold
    }
    Flow {
        width: picker.width
        spacing: 2
        Repeater {
            model: picker.keys
            delegate: CheckBox {
                required property var modelData
                objectName: "permission-" + modelData.key
                width: picker.width / 2 - 2
                checked: picker.chosen.indexOf(modelData.key) >= 0
                text: I18n.tr.t(modelData.label)
                palette.windowText: Theme.text
                font.pixelSize: Theme.small
                onClicked: picker.toggled(modelData.key)
                indicator: Rectangle {
                    x: parent.leftPadding
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    height: 16
                    radius: 4
                    color: parent.checked ? Theme.accent : "transparent"
                    border.color: parent.checked ? Theme.accent : Theme.muted
                    PlainText {
                        anchors.centerIn: parent
                        visible: parent.parent.checked
                        text: "✓"
                        color: "white"
                        font.pixelSize: 11
                    }
                }
            }
        }
    }
}
