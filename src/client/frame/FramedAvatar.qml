import QtQuick
import QtQuick.Controls.Basic
import Vemra

// A person's or a server's picture, drawn the same way everywhere: the picture (or the initials)
// in a circle or a rounded square, the avatar frame's ring around it, an optional presence dot.
Item {
    id: root

    property string picture: ""
    property string name: ""
    property int size: 40
    property string frameId: ""
    property string shape: "circle" // or "rounded"
    property bool showStatus: false
    property string presence: ""
    property bool dimmed: false
    property string title: ""
    property bool clickable: false
    property bool contextMenuEnabled: false

    signal clicked()
    signal contextMenuRequested(real x, real y)

    readonly property var geometry: AvatarStyle.geometry(size, frameId, shape === "rounded")
    readonly property int ring: geometry.ring
    readonly property bool framed: geometry.framed
    readonly property string initials: AvatarStyle.initials(name)
    readonly property bool showsInitials: picture.length === 0 || picture_.status === AvatarPicture.Error
        || picture_.status === AvatarPicture.Null
    // A turning frame turns only while someone can see it.
    readonly property bool turning: geometry.turns && visible && Window.window !== null
        && Window.visibility !== Window.Hidden && Window.visibility !== Window.Minimized

    implicitWidth: geometry.outer
    implicitHeight: geometry.outer

    AvatarRing {
        id: ring_
        anchors.fill: parent
        visible: root.framed
        frameId: root.frameId
        ring: root.ring
        innerRadius: root.geometry.radius

        // A circle turns as it is, on the render thread; a rounded square would show its
        // corners swinging round, so only its colours go round.
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: AvatarStyle.turnMs
            loops: Animation.Infinite
            running: root.turning && root.shape !== "rounded"
        }
        NumberAnimation on turn {
            from: 0
            to: 360
            duration: AvatarStyle.turnMs
            loops: Animation.Infinite
            running: root.turning && root.shape === "rounded"
        }
    }

    AvatarPicture {
        id: picture_
        x: root.ring
        y: root.ring
        width: root.size
        height: root.size
        source: root.picture
        seed: root.name
        radius: root.geometry.radius
        dimmed: root.dimmed
    }

    PlainText {
        anchors.centerIn: picture_
        visible: root.showsInitials
        text: root.initials
        color: "white"
        opacity: root.dimmed ? 0.4 : 0.8
        font.bold: true
        font.pixelSize: root.geometry.initialsPixelSize
    }

    Rectangle {
        id: dot
        visible: root.showStatus
        width: root.geometry.dotDiameter
        height: width
        radius: width / 2
        x: root.width - root.geometry.dotInset - width
        y: root.height - root.geometry.dotInset - height
        color: AvatarStyle.dotColor(root.presence)
        border.width: root.geometry.dotBorder
        border.color: "#090909"
    }

    MouseArea {
        anchors.fill: parent
        enabled: root.clickable || root.contextMenuEnabled
        acceptedButtons: (root.clickable ? Qt.LeftButton : Qt.NoButton)
            | (root.contextMenuEnabled ? Qt.RightButton : Qt.NoButton)
        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: mouse => {
            if (mouse.button === Qt.RightButton)
                root.contextMenuRequested(mouse.x, mouse.y)
            else
                root.clicked()
        }
    }

    HoverHandler {
        id: hover
        enabled: root.title.length > 0
    }
    PlainToolTip {
        visible: hover.hovered && text.length > 0
        text: root.title
        delay: 500
    }
}
