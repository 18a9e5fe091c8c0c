import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import Vemra

// One picture (moving when it is a GIF) or video (playing at once) over the whole window. Escape, a
// click beside the media or the close button closes it; the page behind does not scroll meanwhile
// (the popup is modal).
Popup {
    id: viewer
    objectName: "mediaViewer"

    property string url: ""
    property bool video: false

    // Covers the whole window whatever item it belongs to.
    function show(address, isVideo) {
        url = address
        video = isVideo
        const corner = parent.mapFromItem(null, 0, 0)
        const win = parent.Window.window
        x = corner.x
        y = corner.y
        width = win ? win.width : parent.width
        height = win ? win.height : parent.height
        open()
    }
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    onClosed: url = ""

    background: Rectangle { color: Theme.overlayShade }

    contentItem: Item {
        MouseArea {
            anchors.fill: parent
            onClicked: viewer.close()
        }

        Column {
            anchors.centerIn: parent
            spacing: 12
            width: Math.min(viewer.width - 80, 1100)

            Item {
                width: parent.width
                height: viewer.video ? Math.min(viewer.height - 180, width * 9 / 16) : Math.max(60, picture.paintedHeight)
                AnimatedImage {
                    id: picture
                    objectName: "viewerPicture"
                    visible: !viewer.video && status !== Image.Error
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: parent.width
                    height: viewer.height - 180
                    fillMode: Image.PreserveAspectFit
                    asynchronous: true
                    source: !viewer.video && viewer.opened ? viewer.url : ""
                    MouseArea { anchors.fill: parent } // a click on the media does not close
                }
                // By address, as in the message list: the multimedia module loads with a video.
                Loader {
                    objectName: "viewerVideo"
                    anchors.fill: parent
                    active: viewer.video && viewer.opened
                    source: active ? "VideoPlayer.qml" : ""
                    onLoaded: {
                        item.autoPlay = true
                        item.source = viewer.url
                    }
                }
            }

            PlainText {
                objectName: "openInBrowser"
                anchors.horizontalCenter: parent.horizontalCenter
                text: I18n.tr.t("Открыть в браузере")
                color: Theme.link
                font.pixelSize: Theme.body
                font.underline: true
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: Qt.openUrlExternally(viewer.url)
                }
            }
            PlainText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: viewer.url
                color: Theme.muted
                font.pixelSize: Theme.small
                elide: Text.ElideMiddle
            }
        }

        ChatIconButton {
            objectName: "closeMediaViewer"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 16
            glyph: "✕"
            title: I18n.tr.t("Закрыть")
            onClicked: viewer.close()
        }
    }
}
