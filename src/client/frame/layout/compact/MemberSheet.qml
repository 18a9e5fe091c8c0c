import QtQuick
import QtQuick.Controls.Basic
import Vemra

// The compact member sheet: a bottom sheet titled "Участники" over the screen. The member list
// itself is the member list panel's compact form, placed here when it exists (`list`); a tap on a
// member there opens the profile and closes the sheet.
FocusScope {
    id: sheet
    objectName: "memberSheet"

    property string serverId: ""
    // The member list's view, made while the sheet shows; it gets `serverId` and may signal
    // `memberChosen()` to close the sheet.
    property Component list: null

    visible: false

    function open(server) {
        serverId = server
        visible = true
        forceActiveFocus()
    }
    function close() { visible = false }

    Keys.onEscapePressed: close()

    Rectangle {
        anchors.fill: parent
        color: "#99000000"
        MouseArea { anchors.fill: parent; onClicked: sheet.close() }
    }

    Rectangle {
        objectName: "memberSheetBox"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: parent.height * 0.75
        radius: 16
        color: Theme.raised
        border.color: Theme.border
        MouseArea { anchors.fill: parent }

        PlainText {
            id: title
            x: 16
            y: 14
            text: I18n.tr.t("Участники")
            color: Theme.text
            font.pixelSize: 18
            font.weight: Font.Bold
        }
        AbstractButton {
            objectName: "memberSheetClose"
            anchors.right: parent.right
            anchors.rightMargin: 8
            y: 8
            width: 36
            height: 36
            text: I18n.tr.t("Закрыть")
            Accessible.name: text
            onClicked: sheet.close()
            contentItem: Item { Icon { anchors.centerIn: parent; name: "close"; size: 18; color: Theme.muted } }
            background: null
        }
        Loader {
            id: memberPlace
            objectName: "memberListPlace"
            anchors.top: title.bottom
            anchors.topMargin: 10
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            active: sheet.visible && sheet.list !== null
            sourceComponent: sheet.list
            onLoaded: {
                if (item.serverId !== undefined)
                    item.serverId = Qt.binding(() => sheet.serverId)
            }
            Connections {
                target: memberPlace.item
                ignoreUnknownSignals: true
                function onMemberChosen() { sheet.close() }
            }
        }
    }
}
