import QtQuick
import QtQuick.Controls.Basic
import Vemra

// A compact page's header: an optional back action, the title and a subtitle, and room on the
// right for the page's own buttons.
Rectangle {
    id: header

    property string title: ""
    property string subtitle: ""
    property bool showBack: false
    property string titleBadge: "" // the server's badge mark after the title
    default property alias buttons: buttonRow.data

    signal backRequested()
    signal titleClicked()

    implicitHeight: 60
    color: Theme.sidebar

    AbstractButton {
        id: back
        objectName: "pageBack"
        visible: header.showBack
        anchors.left: parent.left
        anchors.leftMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        width: 40
        height: 40
        text: I18n.tr.t("Назад")
        Accessible.name: text
        onClicked: header.backRequested()
        Keys.onReturnPressed: clicked()
        background: Rectangle { radius: 8; color: back.down || back.visualFocus ? Theme.hover : "transparent" }
        contentItem: Item {
            Icon { anchors.centerIn: parent; name: "chevronLeft"; size: 22; color: Theme.text }
        }
    }

    Column {
        anchors.left: header.showBack ? back.right : parent.left
        anchors.leftMargin: header.showBack ? 4 : 16
        anchors.right: buttonRow.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Row {
            width: parent.width
            spacing: 4
            PlainText {
                id: titleText
                objectName: "pageTitle"
                width: Math.min(implicitWidth, parent.width - 20)
                text: header.title
                elide: Text.ElideRight
                color: Theme.text
                font.pixelSize: 18
                font.weight: Font.Bold
                TapHandler { onTapped: header.titleClicked() }
            }
            BadgeMark {
                anchors.verticalCenter: parent.verticalCenter
                badge: header.titleBadge
                size: 16
            }
        }
        PlainText {
            objectName: "pageSubtitle"
            width: parent.width
            visible: text !== ""
            text: header.subtitle
            elide: Text.ElideRight
            color: Theme.muted
            font.pixelSize: Theme.small
        }
    }

    Row {
        id: buttonRow
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
    }

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.border
    }
}
