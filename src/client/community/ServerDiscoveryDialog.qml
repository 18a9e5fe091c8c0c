import QtQuick
import QtQuick.Controls.Basic
import Vemra

// Server discovery: public servers found by name (300 ms after the last keystroke; at once for an
// empty field), each with its icon, name, description and member count, and "Вступить" or, for a
// server the user is on, "Вы участник" that opens it. Escape closes. Opened from the rail.
DialogLayer {
    id: dialog
    objectName: "discoveryDialog"
    boxName: "discoveryBox"
    boxWidth: 560
    boxHeight: form.implicitHeight

    function open() {
        search.text = ""
        discovery.reset()
        show()
        search.forceActiveFocus()
    }

    Connections {
        target: ServerOverlays
        function onDiscoveryRequested() { dialog.open() }
    }

    DiscoveryModel {
        id: discovery
        objectName: "discoveryModel"
        actions: typeof Client !== "undefined" ? Client.servers : null
        query: search.text
        onOpened: dialog.close()
    }

    Column {
        id: form
        width: parent.width
        spacing: 10

        PlainText {
            text: I18n.tr.k("discoverTitle")
            color: Theme.text
            font.pixelSize: Theme.title + 2
            font.weight: Font.DemiBold
        }
        PlainText {
            width: parent.width
            wrapMode: Text.Wrap
            text: I18n.tr.k("discoverSubtitle")
            color: Theme.muted
            font.pixelSize: Theme.small + 1
        }
        TextField {
            id: search
            objectName: "discoverySearch"
            width: parent.width
            cursorDelegate: Caret { }
            placeholderText: I18n.tr.k("discoverSearchPlaceholder")
            placeholderTextColor: Theme.faint
            color: Theme.text
            selectByMouse: true
            background: Rectangle { radius: 6; color: Theme.content; border.color: search.activeFocus ? Theme.accent : Theme.border }
        }
        PlainText {
            objectName: "discoveryError"
            visible: discovery.error !== ""
            width: parent.width
            wrapMode: Text.Wrap
            text: I18n.tr.t(discovery.error)
            color: Theme.error
            font.pixelSize: Theme.small + 1
        }
        BusyIndicator {
            objectName: "discoverySpinner"
            anchors.horizontalCenter: parent.horizontalCenter
            running: discovery.searching
            visible: running
        }
        PlainText {
            objectName: "discoveryEmpty"
            visible: !discovery.searching && discovery.error === "" && discovery.results.length === 0
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: I18n.tr.k(search.text.trim() !== "" ? "discoverEmpty" : "discoverPrompt")
            color: Theme.muted
            topPadding: 12
            bottomPadding: 12
        }
        Column {
            visible: !discovery.searching
            width: parent.width
            spacing: 6
            Repeater {
                model: discovery.results
                delegate: Rectangle {
                    id: result
                    required property var modelData
                    objectName: "discovered_" + modelData.serverId
                    width: form.width
                    height: 68
                    radius: 8
                    color: Theme.content
                    border.color: Theme.border

                    ServerIconTile {
                        id: tile
                        anchors.left: parent.left
                        anchors.leftMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        size: 48
                        icon: result.modelData.icon
                        name: result.modelData.name
                    }
                    Column {
                        anchors.left: tile.right
                        anchors.leftMargin: 12
                        anchors.right: joinButton.left
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        Row {
                            spacing: 6
                            PlainText {
                                text: result.modelData.name
                                color: Theme.text
                                font.weight: Font.DemiBold
                            }
                            BadgeMark {
                                anchors.verticalCenter: parent.verticalCenter
                                badge: result.modelData.badge
                            }
                        }
                        PlainText {
                            width: parent.width
                            elide: Text.ElideRight
                            visible: text !== ""
                            text: result.modelData.description !== "" ? result.modelData.description
                                  : result.modelData.joined ? I18n.tr.t("Вы уже на этом сервере") : ""
                            color: Theme.muted
                            font.pixelSize: Theme.small + 1
                        }
                        PlainText {
                            text: I18n.tr.memberCount(result.modelData.memberCount)
                            color: Theme.faint
                            font.pixelSize: Theme.small
                        }
                    }
                    Button {
                        id: joinButton
                        objectName: "discoveryJoin"
                        anchors.right: parent.right
                        anchors.rightMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        text: I18n.tr.k(result.modelData.joined ? "discoverJoined" : "discoverJoin")
                        enabled: discovery.joining === ""
                        palette.buttonText: "white"
                        background: Rectangle { radius: 6; color: result.modelData.joined ? Theme.selected : Theme.accent }
                        onClicked: result.modelData.joined ? discovery.openJoined(result.modelData.serverId)
                                                           : discovery.join(result.modelData.serverId)
                    }
                }
            }
        }
        PlainText {
            width: parent.width
            wrapMode: Text.Wrap
            text: I18n.tr.k("discoverFooter")
            color: Theme.faint
            font.pixelSize: Theme.small
        }
    }
}
