import QtQuick
import QtQuick.Controls.Basic
import Vemra

// The room's pins, newest first, with unpinning for those who may.
Rectangle {
    id: panel
    objectName: "pinnedPanel"

    required property var model // the chat view model

    color: Theme.raised
    border.color: Theme.border
    implicitHeight: Math.min(176, header.height + list.contentHeight + 12)

    Row {
        id: header
        x: 10
        y: 6
        width: parent.width - 20
        height: 26
        PlainText {
            id: pinGlyph
            text: "📌"
            font.family: EmojiFont.family
            font.pixelSize: Theme.small + 1
            anchors.verticalCenter: parent.verticalCenter
            rightPadding: 4
        }
        PlainText {
            text: I18n.tr.t("Закреплённые")
            color: Theme.text
            font.pixelSize: Theme.small + 1
            font.weight: Font.DemiBold
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - pinGlyph.width - (unpinAll.visible ? unpinAll.width : 0)
        }
        ChatTextButton {
            id: unpinAll
            objectName: "unpinAllButton"
            visible: panel.model.mayPin
            text: I18n.tr.t("Открепить все")
            tint: Theme.error
            onClicked: panel.model.unpinAll()
        }
    }

    ListView {
        id: list
        x: 10
        anchors.top: header.bottom
        anchors.topMargin: 4
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 6
        width: parent.width - 20
        clip: true
        interactive: contentHeight > height
        model: panel.model.pins
        delegate: Item {
            required property var modelData
            width: ListView.view.width
            height: 28
            Row {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                spacing: 8
                PlainText {
                    text: modelData.name
                    color: Theme.accentSoft
                    font.pixelSize: Theme.small
                    font.weight: Font.DemiBold
                    width: Math.min(implicitWidth, 140)
                    elide: Text.ElideRight
                }
                PlainText {
                    text: modelData.text
                    color: Theme.text
                    font.pixelSize: Theme.small
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    width: parent.width - 150 - timeText.width - (unpin.visible ? unpin.width : 0) - 24
                }
                PlainText {
                    id: timeText
                    text: modelData.time
                    color: Theme.faint
                    font.pixelSize: Theme.small - 1
                }
                ChatTextButton {
                    id: unpin
                    visible: panel.model.mayPin
                    implicitHeight: 22
                    text: I18n.tr.t("Открепить")
                    onClicked: panel.model.unpinFromPanel(modelData.id)
                }
            }
        }
    }
}
