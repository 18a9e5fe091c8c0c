import QtQuick
import Vemra

// The wide content area: exactly one view, made anew whenever the room (or the kind of view)
// changes; the old view fades out before the new one fades in. The new view is made as soon as the
// room changes, behind the old one, so making it and fading the old one out take their time together.
Rectangle {
    id: area
    objectName: "contentArea"

    // Two places take turns: the front one is shown, the other receives the next view.
    property Loader front: first
    readonly property Loader back: front === first ? second : first

    color: Theme.content

    ContentRouteModel {
        id: route
        client: Client
        onKeyChanged: area.change()
    }

    Loader {
        id: first
        objectName: area.front === first ? "contentView" : "incomingView"
        anchors.fill: parent
        z: area.front === first ? 1 : 0
    }
    Loader {
        id: second
        objectName: area.front === second ? "contentView" : "incomingView"
        anchors.fill: parent
        opacity: 0
        z: area.front === second ? 1 : 0
    }

    SequentialAnimation {
        id: swap
        NumberAnimation {
            id: fadeOut
            property: "opacity"
            to: 0
            duration: 40
            easing.type: Easing.InQuad
        }
        ScriptAction {
            script: area.bringForward()
        }
        NumberAnimation {
            id: fadeIn
            property: "opacity"
            to: 1
            duration: 140
            easing.type: Easing.OutQuad
        }
    }

    Component.onCompleted: load(first, route.kind, route.roomId)

    // A new room: its view is made at once in the back place; the front one fades out, then the
    // places change and the new view fades in. A change during a change replaces the incoming view.
    function change() {
        swap.stop()
        back.opacity = 0
        fadeOut.target = front
        fadeIn.target = back
        // Started first, so the fade-out's time runs while the new view is being made.
        swap.start()
        load(back, route.kind, route.roomId)
    }

    function bringForward() {
        const old = front
        front = back
        old.sourceComponent = null
        old.source = ""
    }

    function load(place, kind, room) {
        // Clearing first makes a new view even when only the room changed.
        place.sourceComponent = null
        place.source = ""
        switch (kind) {
        case "friends":
            place.setSource(Qt.resolvedUrl("../../community/FriendsView.qml"))
            break
        case "text":
            // Loaded by address so that the chat view is compiled when first shown, not with
            // the main screen.
            place.setSource(Qt.resolvedUrl("../../views/chat/TextChannelView.qml"),
                            { channelId: room, compact: false, showBack: false })
            break
        case "dm":
            place.setSource(Qt.resolvedUrl("../../views/dms/DmView.qml"),
                            { roomId: room, compact: false, showBack: false })
            break
        case "choose-channel":
            place.sourceComponent = chooseChannel
            break
        // The voice room, forum and post views take their places here as they are built.
        }
    }

    Component {
        id: chooseChannel
        Item {
            objectName: "chooseChannel"
            Column {
                anchors.centerIn: parent
                spacing: 8
                PlainText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: I18n.tr.t("Выбери канал")
                    color: Theme.text
                    font.pixelSize: 20
                    font.weight: Font.Bold
                }
                PlainText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: I18n.tr.t("Нажми на любой канал в боковом меню")
                    color: Theme.muted
                    font.pixelSize: Theme.body
                }
            }
        }
    }
}
