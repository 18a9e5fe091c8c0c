import QtQuick
import QtQuick.Controls.Basic
import Vemra

// The report dialog, opened through ProfileOverlays.openReport on a message or a user. One of five
// reasons, optional details (at most 300 characters), "Отмена" and "Отправить". After a success it
// shows its tick and closes 700 ms later; after a failure it stays open for another try. Fills the
// window over a shade; the toasts stay above it.
DialogLayer {
    id: dialog
    objectName: "reportDialog"
    boxName: "reportBox"
    busy: report.busy
    boxHeight: report.sent ? sentView.implicitHeight : form.implicitHeight

    readonly property alias model: report
    readonly property bool isOpen: visible

    function open(targetType, targetId, targetName) {
        report.open(targetType, targetId, targetName)
        details.text = ""
        show()
        dialog.forceActiveFocus()
    }

    ReportModel {
        id: report
        actions: typeof Client !== "undefined" ? Client.community : null
        onFinished: dialog.close()
    }

    Connections {
        target: ProfileOverlays
        function onReportRequested(targetType, targetId, targetName) { dialog.open(targetType, targetId, targetName) }
    }

    Column {
        id: form
        visible: !report.sent
        width: parent.width
        spacing: 12

        PlainText {
            objectName: "reportTitle"
            text: I18n.tr.t("Пожаловаться")
            color: Theme.text
            font.pixelSize: Theme.title + 2
            font.weight: Font.DemiBold
        }
        PlainText {
            objectName: "reportTarget"
            width: parent.width
            wrapMode: Text.Wrap
            text: (report.targetType === "message" ? I18n.tr.t("На сообщение пользователя")
                                                   : I18n.tr.t("На пользователя"))
                  + " «" + report.targetName + "»"
            color: Theme.muted
            font.pixelSize: Theme.small + 1
        }

        Column {
            width: parent.width
            spacing: 4
            Repeater {
                model: report.reasons
                delegate: AbstractButton {
                    required property string modelData
                    required property int index
                    readonly property bool chosen: report.reasonIndex === index
                    objectName: "reason-" + index
                    width: parent.width
                    height: 34
                    hoverEnabled: true
                    onClicked: report.reasonIndex = index
                    background: Rectangle {
                        radius: 6
                        color: parent.chosen ? Theme.selected : (parent.hovered ? Theme.hover : "transparent")
                        border.color: parent.chosen ? Theme.accent : Theme.border
                    }
                    contentItem: Row {
                        leftPadding: 10
                        spacing: 10
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 14
                            height: 14
                            radius: 7
                            color: "transparent"
                            border.color: parent.parent.chosen ? Theme.accent : Theme.muted
                            border.width: 2
                            Rectangle {
                                anchors.centerIn: parent
                                visible: parent.parent.parent.chosen
                                width: 6
                                height: 6
                                radius: 3
                                color: Theme.accent
                            }
                        }
                        PlainText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: I18n.tr.t(modelData)
                            color: Theme.text
                            font.pixelSize: Theme.body - 1
                        }
                    }
                }
            }
        }

        TextArea {
            cursorDelegate: Caret { }
            id: details
            objectName: "reportDetails"
            width: parent.width
            height: 76
            wrapMode: TextEdit.Wrap
            placeholderText: I18n.tr.t("Подробности (необязательно)")
            placeholderTextColor: Theme.faint
            color: Theme.text
            font.pixelSize: Theme.body - 1
            background: Rectangle { radius: 6; color: Theme.content; border.color: Theme.border }
            onTextChanged: {
                // At most the model's limit: longer input is cut back where it was typed.
                if (text.length > report.detailsMax) {
                    const at = Math.min(cursorPosition, report.detailsMax)
                    text = text.substring(0, report.detailsMax)
                    cursorPosition = at
                }
                report.details = text
            }
        }
        PlainText {
            anchors.right: parent.right
            text: details.text.length + " / " + report.detailsMax
            color: Theme.faint
            font.pixelSize: Theme.small - 1
        }

        Row {
            anchors.right: parent.right
            spacing: 8
            Button {
                objectName: "reportCancel"
                text: I18n.tr.t("Отмена")
                enabled: !report.busy
                palette.buttonText: Theme.text
                background: Rectangle { radius: 6; color: parent.hovered ? Theme.hover : Theme.content; border.color: Theme.border }
                onClicked: dialog.close()
            }
            Button {
                objectName: "reportSend"
                text: report.busy ? I18n.tr.t("Отправка…") : I18n.tr.t("Отправить")
                enabled: report.canSend
                palette.buttonText: "white"
                palette.disabled.buttonText: Theme.muted
                background: Rectangle { radius: 6; color: parent.enabled ? Theme.danger : Theme.selected }
                onClicked: report.send()
            }
        }
    }

    Column {
        id: sentView
        objectName: "reportSent"
        visible: report.sent
        anchors.centerIn: parent
        spacing: 6
        PlainText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "✓"
            color: Theme.online
            font.pixelSize: 40
        }
        PlainText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: I18n.tr.t("Жалоба отправлена")
            color: Theme.text
            font.pixelSize: Theme.title
            font.weight: Font.DemiBold
        }
        PlainText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: I18n.tr.t("Модерация проверит и примет меры")
            color: Theme.muted
            font.pixelSize: Theme.small + 1
        }
    }
}
