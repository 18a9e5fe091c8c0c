import QtQuick
import QtQuick.Controls.Basic
import Vemra

// The line above the user panel while a voice room is joined: what the room is (a click opens
// it), a pulsing dot for the live connection, and the microphone, deafen and leave buttons. The
// bar and its animation exist only while a room is set, so an idle client animates nothing.
Item {
    id: place
    objectName: "voiceStatusPlace"

    VoiceBarModel {
        id: bar
        client: Client
    }

    visible: bar.active
    implicitHeight: bar.active ? 52 : 0

    Loader {
    anchors.fill: parent
    active: bar.active
    sourceComponent: Rectangle {
        objectName: "voiceStatusBar"
        color: "#101016"

        Rectangle {
            width: parent.width
            height: 1
            color: Theme.border
        }

        Rectangle {
            id: dot
            objectName: "voiceLiveDot"
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            width: 8
            height: 8
            radius: 4
            color: Theme.online
            SequentialAnimation on opacity {
                loops: Animation.Infinite
                running: place.visible
                NumberAnimation { to: 0.35; duration: 900; easing.type: Easing.InOutQuad }
                NumberAnimation { to: 1.0; duration: 900; easing.type: Easing.InOutQuad }
            }
        }

        MouseArea {
            id: textArea
            objectName: "voiceStatusText"
            anchors.left: dot.right
            anchors.leftMargin: 8
            anchors.right: buttons.left
            anchors.rightMargin: 6
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: bar.openRoom()

            Column {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2

                PlainText {
                    objectName: "voiceStatusTitle"
                    width: parent.width
                    text: bar.isCall ? (bar.partnerName || I18n.tr.t("Звонок"))
                                     : (bar.channelName || I18n.tr.t("Голосовой канал"))
                    elide: Text.ElideRight
                    color: Theme.online
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    font.underline: textArea.containsMouse
                }
                Row {
                    width: parent.width
                    spacing: 4
                    FramedAvatar {
                        visible: bar.isCall
                        anchors.verticalCenter: parent.verticalCenter
                        size: 16
                        picture: bar.partnerAvatar
                        name: bar.partnerName
                        frameId: bar.partnerFrame
                    }
                    PlainText {
                        objectName: "voiceStatusSubtitle"
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - (bar.isCall ? 20 : 0)
                        text: bar.isCall
                            ? (bar.partnerName || "…") + " — " + I18n.tr.t("звонок 1-на-1")
                            : I18n.tr.t("на сервере") + " " + (bar.serverName || "…")
                        elide: Text.ElideRight
                        color: Theme.muted
                        font.pixelSize: 12
                    }
                }
            }
        }

        Row {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            component BarButton: AbstractButton {
                id: button
                property string iconName: ""
                property bool on: false // drawn red while its state is active
                implicitWidth: 32
                implicitHeight: 32
                hoverEnabled: true
                Accessible.name: text
                background: Rectangle {
                    radius: 6
                    color: button.on ? Qt.rgba(0.86, 0.15, 0.15, button.hovered ? 0.3 : 0.2)
                                     : button.hovered ? Theme.hover : "transparent"
                }
                contentItem: Item {
                    Icon {
                        anchors.centerIn: parent
                        name: button.iconName
                        size: 18
                        color: button.on ? Theme.danger : button.hovered ? Theme.text : Theme.muted
                    }
                }
                Loader {
                    anchors.fill: parent
                    active: button.hovered
                    sourceComponent: PlainToolTip {
                        visible: true
                        delay: 300
                        text: button.text
                    }
                }
            }

            BarButton {
                objectName: "voiceMicButton"
                on: bar.micMuted
                iconName: bar.micMuted ? "micOff" : "mic"
                text: bar.micMuted ? I18n.tr.k("unmuteMic") : I18n.tr.k("muteMic")
                onClicked: Client.voice.setMuted(!bar.micMuted)
            }
            BarButton {
                objectName: "voiceDeafenButton"
                on: bar.deafened
                iconName: bar.deafened ? "headphonesOff" : "headphones"
                text: bar.deafened ? I18n.tr.k("undeafen") : I18n.tr.k("deafen")
                onClicked: Client.voice.setDeafened(!bar.deafened)
            }
            BarButton {
                objectName: "voiceLeaveButton"
                iconName: "phoneOff"
                text: I18n.tr.k("leaveCall")
                onClicked: Client.voice.leave()
            }
        }
    }
}
}
