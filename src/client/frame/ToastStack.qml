import QtQuick
import Vemra

// The store's toasts, all at one place in the bottom-right corner, raised clear of the composer so
// that a toast never covers its send button: a newer one covers the older ones. Each slides up from slightly below while growing, and leaves the same way once the store
// dropped it (expired or clicked). The toasts are mirrored in a local list so that a dropped one
// can finish its leaving animation.
Item {
    id: stack
    objectName: "toastStack"

    readonly property var toasts: Client.store.toasts
    readonly property int edgeMargin: 24 // 1.5 rem
    readonly property int bottomMargin: 80 // above the composer's row
    readonly property int maxToastWidth: 384 // 24 rem

    onToastsChanged: sync()
    Component.onCompleted: sync()

    function indexOf(toastId) {
        for (let i = 0; i < entries.count; ++i) {
            if (entries.get(i).toastId === toastId)
                return i
        }
        return -1
    }

    function sync() {
        const present = {}
        for (const toast of stack.toasts)
            present[toast.id] = true
        for (let i = 0; i < entries.count; ++i) {
            const entry = entries.get(i)
            if (!entry.leaving && !present[entry.toastId])
                entries.setProperty(i, "leaving", true)
        }
        for (const toast of stack.toasts) {
            if (indexOf(toast.id) < 0)
                entries.append({ toastId: toast.id, text: toast.text, type: toast.type, leaving: false })
        }
    }

    ListModel {
        id: entries
    }

    Repeater {
        model: entries

        delegate: Rectangle {
            id: toast
            objectName: "toast"

            required property int index
            required property double toastId
            required property string text
            required property string type
            required property bool leaving

            readonly property string shownText: I18n.tr.t(toast.text)

            z: index
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.rightMargin: stack.edgeMargin
            anchors.bottomMargin: stack.bottomMargin
            width: Math.min(label.implicitWidth + 2 * label.anchors.margins, stack.maxToastWidth,
                            Math.max(0, stack.width - 2 * stack.edgeMargin))
            height: label.implicitHeight + 2 * label.anchors.margins
            radius: 10
            color: toast.type === "success" ? Theme.success : toast.type === "error" ? Theme.danger : Theme.info
            border.width: 1
            border.color: Qt.lighter(color, 1.3)

            transform: Translate {
                id: shift
                y: 12
            }
            opacity: 0
            scale: 0.92
            transformOrigin: Item.BottomRight

            PlainText {
                id: label
                objectName: "toastText"
                anchors.fill: parent
                anchors.margins: 12
                text: toast.shownText
                color: Theme.text
                font.pixelSize: Theme.body
                font.weight: Font.Medium
                wrapMode: Text.Wrap
                verticalAlignment: Text.AlignVCenter
            }

            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: Client.store.dismissToast(toast.toastId)
            }

            ParallelAnimation {
                id: entering
                running: true
                NumberAnimation { target: toast; property: "opacity"; to: 1; duration: 180; easing.type: Easing.OutCubic }
                NumberAnimation { target: toast; property: "scale"; to: 1; duration: 180; easing.type: Easing.OutCubic }
                NumberAnimation { target: shift; property: "y"; to: 0; duration: 180; easing.type: Easing.OutCubic }
            }

            SequentialAnimation {
                id: leavingAnimation
                running: toast.leaving
                ScriptAction { script: entering.stop() }
                ParallelAnimation {
                    NumberAnimation { target: toast; property: "opacity"; to: 0; duration: 160; easing.type: Easing.InCubic }
                    NumberAnimation { target: toast; property: "scale"; to: 0.92; duration: 160; easing.type: Easing.InCubic }
                    NumberAnimation { target: shift; property: "y"; to: 12; duration: 160; easing.type: Easing.InCubic }
                }
                ScriptAction {
                    script: {
                        const at = stack.indexOf(toast.toastId)
                        if (at >= 0)
                            entries.remove(at)
                    }
                }
            }
        }
    }
}
