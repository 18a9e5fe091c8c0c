import QtQuick
import QtQuick.Controls.Basic
import Vemra

// The user card: views report hovering a person's name or avatar through ProfileOverlays; after
// 220 ms over the same anchor a 260 × 190 card opens beside it. Leaving the anchor or the card
// closes it after 160 ms; entering the card cancels that. A click on the card (not on its button)
// opens the profile. Fills the window; takes no input outside the card.
Item {
    id: cardLayer
    objectName: "hoverCardLayer"

    readonly property int cardWidth: 260
    readonly property int cardHeight: 190
    readonly property alias shown: card.visible
    property var person: ({})
    property var info: ({})
    property var pendingAnchor: null
    property var pendingPerson: null
    property var shownAnchor: null

    function openNow() {
        const anchor = pendingAnchor
        if (!anchor || !pendingPerson)
            return
        const p = cardLayer.mapFromItem(anchor, 0, 0)
        const place = actions.cardPosition(p.x, p.y, anchor.width, anchor.height,
                                           cardWidth, cardHeight, cardLayer.width, cardLayer.height)
        person = pendingPerson
        info = actions.card(person.userId || "", person.serverId || "", person)
        card.x = place.x
        card.y = place.y
        shownAnchor = anchor
        card.visible = true
    }

    function close() {
        openTimer.stop()
        closeTimer.stop()
        card.visible = false
        shownAnchor = null
        pendingAnchor = null
        pendingPerson = null
    }

    ProfileActions {
        id: actions
        actions: typeof Client !== "undefined" ? Client.community : null
    }

    Connections {
        target: ProfileOverlays
        function onCardHoverStarted(anchor, person) {
            closeTimer.stop()
            if (card.visible && anchor === cardLayer.shownAnchor)
                return
            cardLayer.pendingAnchor = anchor
            cardLayer.pendingPerson = person
            openTimer.restart()
        }
        function onCardHoverEnded(anchor) {
            if (anchor === cardLayer.pendingAnchor && !card.visible)
                openTimer.stop()
            if (card.visible && !cardHover.hovered)
                closeTimer.restart()
        }
    }

    Timer {
        id: openTimer
        interval: 220
        onTriggered: cardLayer.openNow()
    }
    Timer {
        id: closeTimer
        interval: 160
        onTriggered: if (!cardHover.hovered) cardLayer.close()
    }

    Rectangle {
        id: card
        objectName: "hoverCard"
        visible: false
        width: cardLayer.cardWidth
        height: cardLayer.cardHeight
        radius: 10
        color: Theme.raised
        border.color: Theme.border
        clip: true

        HoverHandler {
            id: cardHover
            onHoveredChanged: hovered ? closeTimer.stop() : closeTimer.restart()
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: {
                const id = cardLayer.person.userId || ""
                cardLayer.close()
                actions.openProfile(id)
            }
        }

        Rectangle {
            id: banner
            width: parent.width
            height: 40
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: Theme.accent }
                GradientStop { position: 1; color: Theme.highlight }
            }
        }

        FramedAvatar {
            x: 12
            y: 14
            size: 52
            picture: cardLayer.info.avatar || ""
            name: cardLayer.info.name || ""
            frameId: cardLayer.info.avatarFrame || ""
            showStatus: true
            presence: cardLayer.info.presence || "offline"
        }

        Column {
            x: 74
            y: 44
            width: parent.width - 84
            spacing: 2
            Row {
                spacing: 5
                width: parent.width
                PlainText {
                    objectName: "cardName"
                    text: cardLayer.info.name || ""
                    color: cardLayer.info.nameColor ? cardLayer.info.nameColor : Theme.text
                    font.pixelSize: Theme.body + 1
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                    width: Math.min(implicitWidth, parent.width - 20)
                }
                BadgeMark {
                    anchors.verticalCenter: parent.verticalCenter
                    badge: cardLayer.info.badge || ""
                    size: 14
                }
            }
            Row {
                spacing: 5
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 8
                    height: 8
                    radius: 4
                    color: AvatarStyle.dotColor(cardLayer.info.presence || "offline")
                }
                PlainText {
                    objectName: "cardStatus"
                    text: cardLayer.info.statusWord || ""
                    color: Theme.muted
                    font.pixelSize: Theme.small
                }
            }
        }

        Column {
            x: 12
            y: 74
            width: parent.width - 24
            spacing: 3
            PlainText {
                objectName: "cardCustomStatus"
                visible: (cardLayer.info.customStatus || "") !== ""
                width: parent.width
                text: "«" + (cardLayer.info.customStatus || "") + "»"
                color: Theme.text
                font.pixelSize: Theme.small
                elide: Text.ElideRight
            }
            PlainText {
                objectName: "cardActivity"
                visible: (cardLayer.info.activityText || "") !== ""
                width: parent.width
                text: cardLayer.info.activityText || ""
                color: Theme.online
                font.pixelSize: Theme.small
                elide: Text.ElideRight
            }
            PlainText {
                objectName: "cardRole"
                visible: (cardLayer.info.roleLabel || "") !== ""
                text: cardLayer.info.roleLabel || ""
                color: Theme.accentSoft
                font.pixelSize: Theme.small
                font.weight: Font.DemiBold
            }
            Flow {
                width: parent.width
                height: Math.min(implicitHeight, 44)
                clip: true
                spacing: 4
                Repeater {
                    model: cardLayer.info.roles || []
                    Rectangle {
                        required property var modelData
                        objectName: "cardRoleChip"
                        height: 18
                        width: Math.min(120, chipRow.implicitWidth + 10)
                        radius: 9
                        color: Theme.hover
                        Row {
                            id: chipRow
                            x: 5
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 4
                            Rectangle {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 7
                                height: 7
                                radius: 3.5
                                color: modelData.color
                            }
                            PlainText {
                                text: modelData.name
                                color: Theme.text
                                font.pixelSize: Theme.small - 1
                                elide: Text.ElideRight
                                width: Math.min(implicitWidth, 100)
                            }
                        }
                    }
                }
            }
        }

        Button {
            objectName: "cardMessageButton"
            visible: !cardLayer.info.self && (cardLayer.info.messageText || "") !== ""
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 10
            height: 28
            text: cardLayer.info.messageText || ""
            font.pixelSize: Theme.small
            palette.buttonText: "white"
            background: Rectangle { radius: 6; color: parent.hovered ? Theme.accentSoft : Theme.accent }
            onClicked: {
                const id = cardLayer.person.userId || ""
                cardLayer.close()
                actions.openConversation(id)
            }
        }
    }
}
