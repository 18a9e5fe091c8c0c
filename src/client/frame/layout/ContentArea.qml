import QtQuick
import Vemra

// The wide content area: exactly one view, made anew whenever the room (or the kind of view)
// changes; the old view fades out before the new one fades in.
Rectangle {
    id: area
    objectName: "contentArea"

    // What the loaded view shows; it changes only between the fade-out and the fade-in.
    property string shownKind: ""
    property string shownRoom: ""

    color: Theme.content

    ContentRouteModel {
        id: route
        client: Client
        onKeyChanged: swap.restart()
    }

    Loader {
        id: view
        objectName: "contentView"
        anchors.fill: parent
    }

    SequentialAnimation {
        id: swap
        NumberAnimation {
            target: view
            property: "opacity"
            to: 0
            duration: 90
            easing.type: Easing.InQuad
        }
        ScriptAction {
            script: area.show()
        }
        NumberAnimation {
            target: view
            property: "opacity"
            to: 1
            duration: 140
            easing.type: Easing.OutQuad
        }
    }

    Component.onCompleted: show()

    function show() {
        // Clearing first makes a new view even when only the room changed.
        view.sourceComponent = null
        view.source = ""
        shownKind = route.kind
        shownRoom = route.roomId
        switch (shownKind) {
        case "friends":
            view.setSource(Qt.resolvedUrl("../../community/FriendsView.qml"))
            break
        case "text":
            // Loaded by address so that the chat view is compiled when first shown, not with
            // the main screen.
            view.setSource(Qt.resolvedUrl("../../views/chat/TextChannelView.qml"),
                           { channelId: shownRoom, compact: false, showBack: false })
            break
        case "dm":
            view.setSource(Qt.resolvedUrl("../../views/dms/DmView.qml"),
                           { roomId: shownRoom, compact: false, showBack: false })
            break
        case "choose-channel":
            view.sourceComponent = chooseChannel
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
