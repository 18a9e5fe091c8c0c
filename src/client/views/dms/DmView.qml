import QtQuick
import QtQuick.Controls.Basic
import Vemra

// A conversation with one person: a header with the partner (a button that opens their profile),
// the mute bell and the call button, then the room's chat at full width. The chat sends, edits
// and deletes DM messages over REST and marks the room read when it opens.
Rectangle {
    id: view
    objectName: "dmView"

    property string roomId: ""
    property bool compact: false
    property bool showBack: false
    // Below this width the call button shows its icon alone.
    readonly property bool wide: width >= 640

    signal backRequested()

    readonly property alias model: dm
    readonly property alias chat: chatView

    color: Theme.content

    DmViewModel {
        id: dm
        objectName: "dmViewModel"
        client: typeof Client !== "undefined" ? Client : null
        roomId: view.roomId
    }

    Rectangle {
        id: header
        objectName: "dmHeader"
        width: parent.width
        height: 52
        color: Theme.content
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.border }

        Row {
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.right: actions.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8

            ChatTextButton {
                objectName: "backButton"
                visible: view.showBack
                anchors.verticalCenter: parent.verticalCenter
                text: "‹ " + I18n.tr.t("Назад")
                onClicked: view.backRequested()
            }
            PlainText {
                objectName: "dmIcon"
                anchors.verticalCenter: parent.verticalCenter
                text: "@"
                color: Theme.muted
                font.pixelSize: 22
            }

            Row {
                objectName: "dmLoading"
                visible: dm.loading
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                BusyIndicator {
                    running: dm.loading
                    implicitWidth: 22
                    implicitHeight: 22
                    anchors.verticalCenter: parent.verticalCenter
                }
                PlainText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: I18n.tr.t("Загрузка...")
                    color: Theme.muted
                    font.pixelSize: Theme.body
                }
            }

            AbstractButton {
                id: partner
                objectName: "partnerButton"
                visible: dm.hasPartner
                anchors.verticalCenter: parent.verticalCenter
                hoverEnabled: true
                Accessible.name: title
                readonly property string title: I18n.tr.t("Открыть профиль")
                PlainToolTip {
                    visible: partner.hovered
                    delay: 400
                    text: partner.title
                }
                onClicked: dm.openProfile()
                padding: 4
                background: Rectangle {
                    radius: 6
                    color: partner.hovered ? Theme.hover : "transparent"
                }
                contentItem: Row {
                    spacing: 8
                    FramedAvatar {
                        anchors.verticalCenter: parent.verticalCenter
                        size: 32
                        picture: dm.avatar
                        name: dm.name
                        frameId: dm.avatarFrame
                    }
                    PlainText {
                        objectName: "partnerName"
                        anchors.verticalCenter: parent.verticalCenter
                        text: dm.name
                        color: Theme.text
                        font.pixelSize: Theme.title
                        font.weight: Font.DemiBold
                    }
                    BadgeMark {
                        objectName: "partnerBadge"
                        anchors.verticalCenter: parent.verticalCenter
                        badge: dm.badge
                    }
                }
            }
        }

        Row {
            id: actions
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            visible: dm.hasPartner

            ChatIconButton {
                objectName: "dmMuteButton"
                anchors.verticalCenter: parent.verticalCenter
                glyph: dm.muted ? "🔕" : "🔔"
                title: dm.muted ? I18n.tr.t("Включить уведомления") : I18n.tr.t("Отключить уведомления")
                onClicked: dm.toggleMuted()
            }
            AbstractButton {
                id: call
                objectName: "callButton"
                visible: dm.showCallButton
                enabled: !dm.inCall
                anchors.verticalCenter: parent.verticalCenter
                readonly property string title: dm.inCall ? I18n.tr.t("Вы уже в звонке") : I18n.tr.t("Позвонить")
                readonly property string label: dm.inCall ? I18n.tr.t("В звонке") : I18n.tr.t("Позвонить")
                text: label
                hoverEnabled: true
                Accessible.name: title
                PlainToolTip {
                    visible: partner.hovered
                    delay: 400
                    text: partner.title
                }
                implicitHeight: 30
                leftPadding: 10
                rightPadding: 10
                onClicked: dm.startCall()
                background: Rectangle {
                    radius: 6
                    color: !call.enabled ? Theme.selected : call.hovered ? Theme.success : Qt.darker(Theme.success, 1.25)
                    opacity: call.enabled ? 1 : 0.7
                }
                contentItem: Row {
                    spacing: 6
                    PlainText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "📞"
                        font.pixelSize: Theme.body
                    }
                    PlainText {
                        objectName: "callLabel"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: view.wide
                        text: call.label
                        color: "white"
                        font.pixelSize: Theme.small
                        font.weight: Font.DemiBold
                    }
                }
            }
        }
    }

    ChatView {
        id: chatView
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        roomId: view.roomId
        fullWidth: true
        compact: view.compact
    }
}
