import QtQuick
import QtQuick.Controls.Basic
import Vemra

// The volume slider of the user menus' voice entries: how loud one person is heard, 0 to 150 %,
// set through their `VoiceUserControls` as it moves. Its parts are named `namePrefix` + "-volume",
// "-volumeValue" and "-volumeSlider".
Item {
    id: volumeRoot
    property string namePrefix
    property VoiceUserControls controls
    objectName: namePrefix + "-volume"
    height: 50
    PlainText {
        x: 8
        y: 4
        text: I18n.tr.t("Громкость")
        color: Theme.muted
        font.pixelSize: Theme.small
    }
    PlainText {
        objectName: volumeRoot.namePrefix + "-volumeValue"
        anchors.right: parent.right
        anchors.rightMargin: 8
        y: 4
        text: Math.round(volumeSlider.value) + "%"
        color: Theme.text
        font.pixelSize: Theme.small
    }
    Slider {
        id: volumeSlider
        objectName: volumeRoot.namePrefix + "-volumeSlider"
        x: 4
        y: 20
        width: volumeRoot.width - 8
        height: 26
        from: 0
        to: 150
        stepSize: 1
        value: volumeRoot.controls ? volumeRoot.controls.volume : 100
        onMoved: volumeRoot.controls.setVolume(Math.round(value))
        background: Rectangle {
            x: volumeSlider.leftPadding
            y: volumeSlider.topPadding + volumeSlider.availableHeight / 2 - height / 2
            width: volumeSlider.availableWidth
            height: 4
            radius: 2
            color: Theme.border
            Rectangle {
                width: volumeSlider.visualPosition * parent.width
                height: parent.height
                radius: 2
                color: Theme.accent
            }
        }
        handle: Rectangle {
            x: volumeSlider.leftPadding + volumeSlider.visualPosition * (volumeSlider.availableWidth - width)
            y: volumeSlider.topPadding + volumeSlider.availableHeight / 2 - height / 2
            width: 14
            height: 14
            radius: 7
            color: volumeSlider.pressed ? Theme.text : "white"
        }
    }
}
