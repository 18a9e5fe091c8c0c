import QtQuick
import QtMultimedia
import Vemra

// A video of a message, played where it is shown: a click plays or pauses it; it stops at its end
// on its last frame. Loaded by address with the first video on screen, so that the multimedia
// module is not loaded with the chat view.
Item {
    id: player
    objectName: "videoPlayer"

    property url source
    property bool autoPlay: false
    readonly property bool playing: media.playbackState === MediaPlayer.PlayingState
    readonly property bool failed: media.error !== MediaPlayer.NoError
    readonly property alias position: media.position

    function toggle() {
        if (playing)
            media.pause()
        else
            media.play()
    }

    MediaPlayer {
        id: media
        source: player.source
        videoOutput: output
        audioOutput: AudioOutput { }
        onMediaStatusChanged: {
            if (mediaStatus === MediaPlayer.LoadedMedia && player.autoPlay)
                media.play()
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: Qt.rgba(0, 0, 0, 0.35)
    }
    VideoOutput {
        id: output
        anchors.fill: parent
        fillMode: VideoOutput.PreserveAspectFit
    }
    PlainText {
        anchors.centerIn: parent
        visible: !player.playing
        text: player.failed ? "⚠" : "▶"
        color: Theme.text
        font.pixelSize: Math.min(48, parent.height / 3)
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: player.toggle()
    }
}
