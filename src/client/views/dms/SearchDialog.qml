import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Vemra

// The message search: the active server's messages or the DMs, a query field, and the results;
// choosing one opens its room and scrolls to the message. Everything it holds goes when it closes
// (its opener makes it anew each time).
Popup {
    id: dialog
    objectName: "searchDialog"

    readonly property alias model: search

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(560, (parent ? parent.width : 560) - 32)
    height: Math.min(520, (parent ? parent.height : 520) - 64)
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    onOpened: field.forceActiveFocus()

    SearchModel {
        id: search
        objectName: "searchModel"
        client: typeof Client !== "undefined" ? Client : null
    }


    background: Rectangle {
        radius: 10
        color: Theme.raised
        border.color: Theme.border
    }

    contentItem: Item {
        Column {
            id: top
            x: 16
            y: 14
            width: parent.width - 32
            spacing: 12

            Item {
                width: parent.width
                height: 28
                PlainText {
                    objectName: "searchTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    text: I18n.tr.t("Поиск сообщений")
                    color: Theme.text
                    font.pixelSize: 17
                    font.weight: Font.Bold
                }
                ChatIconButton {
                    objectName: "searchClose"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    glyph: "✕"
                    title: I18n.tr.t("Закрыть")
                    onClicked: dialog.close()
                }
            }

            Row {
                spacing: 6
                Repeater {
                    model: [
                        { scope: "server", label: "В сервере" },
                        { scope: "dm", label: "В личных сообщениях" }
                    ]
                    delegate: AbstractButton {
                        id: scopeButton
                        required property var modelData
                        readonly property bool chosen: search.scope === modelData.scope
                        objectName: "scope_" + modelData.scope
                        text: I18n.tr.t(modelData.label)
                        hoverEnabled: true
                        implicitHeight: 30
                        leftPadding: 12
                        rightPadding: 12
                        onClicked: {
                            search.scope = modelData.scope
                            field.forceActiveFocus()
                        }
                        background: Rectangle {
                            radius: 15
                            color: scopeButton.chosen ? Theme.accent
                                : scopeButton.hovered ? Theme.hover : Theme.selected
                        }
                        contentItem: PlainText {
                            text: scopeButton.text
                            color: scopeButton.chosen ? "white" : Theme.muted
                            font.pixelSize: Theme.small
                            font.weight: Font.DemiBold
                            verticalAlignment: Text.AlignVCenter
                        }
                    }
                }
            }

            TextField {
                cursorDelegate: Caret { }
                id: field
                objectName: "searchField"
                width: parent.width
                placeholderText: search.scope === "server" ? I18n.tr.t("Поиск по сообщениям сервера…")
                                                           : I18n.tr.t("Поиск по личным сообщениям…")
                placeholderTextColor: Theme.faint
                color: Theme.text
                font.pixelSize: Theme.body
                leftPadding: 12
                background: Rectangle {
                    radius: 8
                    color: Theme.content
                    border.color: field.activeFocus ? Theme.accent : Theme.border
                }
                onTextChanged: search.query = text
                Keys.onEscapePressed: dialog.close()
            }
        }

        Item {
            id: body
            anchors.top: top.bottom
            anchors.topMargin: 10
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 8

            Column {
                objectName: "searchState"
                anchors.centerIn: parent
                width: parent.width - 32
                spacing: 4
                visible: search.phase !== "done" || search.count === 0

                PlainText {
                    objectName: "searchStateText"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: search.phase === "short" ? I18n.tr.t("Введите минимум 2 символа")
                        : search.phase === "searching" ? I18n.tr.t("Поиск…")
                        : I18n.tr.t("Ничего не найдено")
                    color: search.phase === "done" ? Theme.text : Theme.muted
                    font.pixelSize: Theme.body
                    font.weight: search.phase === "done" ? Font.DemiBold : Font.Normal
                }
                PlainText {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    visible: search.phase === "done"
                    text: I18n.tr.t("Попробуйте другой запрос")
                    color: Theme.faint
                    font.pixelSize: Theme.small
                }
            }

            ListView {
                id: results
                objectName: "searchResults"
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                visible: search.phase === "done" && search.count > 0
                clip: true
                spacing: 2
                model: search
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar { }

                delegate: ItemDelegate {
                    id: result
                    required property int index
                    required property string name
                    required property string avatar
                    required property string badge
                    required property string messageText
                    required property string time
                    required property string place

                    objectName: "searchResult"
                    width: results.width
                    height: 62
                    hoverEnabled: true
                    onClicked: if (search.choose(index)) dialog.close()
                    background: Rectangle {
                        radius: 6
                        color: result.hovered ? Theme.hover : "transparent"
                    }
                    contentItem: Item {
                        FramedAvatar {
                            id: face
                            anchors.left: parent.left
                            anchors.verticalCenter: parent.verticalCenter
                            size: 34
                            picture: result.avatar
                            name: result.name
                        }
                        Column {
                            anchors.left: face.right
                            anchors.leftMargin: 10
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 2
                            Row {
                                width: parent.width
                                spacing: 6
                                PlainText {
                                    objectName: "resultName"
                                    text: result.name
                                    color: Theme.text
                                    font.pixelSize: Theme.body
                                    font.weight: Font.DemiBold
                                }
                                BadgeMark {
                                    anchors.verticalCenter: parent.verticalCenter
                                    badge: result.badge
                                    size: 12
                                }
                                PlainText {
                                    objectName: "resultTime"
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: result.time
                                    color: Theme.faint
                                    font.pixelSize: 11
                                }
                            }
                            PlainText {
                                objectName: "resultText"
                                width: parent.width
                                text: result.messageText
                                textFormat: Text.PlainText
                                maximumLineCount: 1
                                elide: Text.ElideRight
                                color: Theme.muted
                                font.pixelSize: Theme.small
                            }
                            PlainText {
                                objectName: "resultPlace"
                                width: parent.width
                                text: result.place
                                elide: Text.ElideRight
                                color: Theme.accentSoft
                                font.pixelSize: 11
                            }
                        }
                    }
                }
            }
        }
    }
}
