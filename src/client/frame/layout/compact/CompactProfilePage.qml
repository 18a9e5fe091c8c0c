import QtQuick
import QtQuick.Controls.Basic
import Vemra

// The compact profile tab: the user's card (avatar with status dot, name and badge, the status
// line, "Открыть профиль"), the three status buttons, the custom status, and the rows for the own
// profile, the settings and the language.
Rectangle {
    id: page
    objectName: "compactProfilePage"

    readonly property var user: Client.store.currentUser

    color: Theme.content

    OwnStatusModel {
        id: own
        actions: Client.community
    }

    component RowButton: AbstractButton {
        id: rowButton
        property string iconName: ""
        property string value: ""
        width: parent ? parent.width : 0
        height: 50
        hoverEnabled: true
        Accessible.name: text
        Keys.onReturnPressed: clicked()
        background: Rectangle {
            radius: 10
            color: rowButton.hovered || rowButton.visualFocus ? Theme.hover : Theme.raised
        }
        contentItem: Item {
            Icon { id: rowIcon; x: 14; anchors.verticalCenter: parent.verticalCenter; name: rowButton.iconName; size: 18; color: Theme.accentSoft }
            PlainText {
                anchors.left: rowIcon.right
                anchors.leftMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                text: rowButton.text
                color: Theme.text
                font.weight: Font.DemiBold
            }
            PlainText {
                anchors.right: parent.right
                anchors.rightMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                text: rowButton.value
                color: Theme.muted
            }
        }
    }

    PageHeader {
        id: header
        width: parent.width
        title: I18n.tr.t("Профиль")
    }

    Flickable {
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentHeight: body.implicitHeight + 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: body
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 10

            Rectangle {
                objectName: "profileCard"
                width: parent.width
                height: 84
                radius: 12
                color: Theme.raised
                FramedAvatar {
                    id: face
                    x: 14
                    anchors.verticalCenter: parent.verticalCenter
                    size: 52
                    picture: page.user.avatar || ""
                    name: page.user.name || ""
                    frameId: page.user.avatarFrame || ""
                    showStatus: true
                    presence: own.status
                }
                Column {
                    anchors.left: face.right
                    anchors.leftMargin: 12
                    anchors.right: openProfile.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 3
                    Row {
                        spacing: 4
                        PlainText { text: page.user.name || ""; color: Theme.text; font.pixelSize: 16; font.weight: Font.Bold }
                        BadgeMark { anchors.verticalCenter: parent.verticalCenter; badge: page.user.badge || ""; size: 14 }
                    }
                    PlainText {
                        width: parent.width
                        elide: Text.ElideRight
                        text: own.line
                        color: Theme.muted
                        font.pixelSize: Theme.small
                    }
                }
                Button {
                    id: openProfile
                    objectName: "openOwnProfile"
                    anchors.right: parent.right
                    anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    text: I18n.tr.t("Открыть профиль")
                    onClicked: Client.store.setViewProfileId(page.user.id || "")
                }
            }

            PlainText { text: I18n.tr.t("Статус"); color: Theme.muted; font.pixelSize: Theme.small; font.weight: Font.Bold }
            Row {
                width: parent.width
                spacing: 6
                Repeater {
                    model: [
                        { value: "online", label: "В сети" },
                        { value: "dnd", label: "Не беспокоить" },
                        { value: "offline", label: "Невидимка" }
                    ]
                    delegate: Button {
                        required property var modelData
                        objectName: "status_" + modelData.value
                        width: (body.width - 12) / 3
                        text: I18n.tr.t(modelData.label)
                        highlighted: own.status === modelData.value
                        onClicked: own.setStatus(modelData.value)
                    }
                }
            }
            TextField {
                id: custom
                objectName: "customStatusField"
                width: parent.width
                maximumLength: 60
                text: own.customStatus
                placeholderText: I18n.tr.t("Кастомный статус (например, «в отпуске»)")
                placeholderTextColor: Theme.faint
                color: Theme.text
                cursorDelegate: Caret { }
                onAccepted: own.setCustomStatus(text)
                onActiveFocusChanged: if (!activeFocus && text !== own.customStatus) own.setCustomStatus(text)
                background: Rectangle { radius: 8; color: Theme.raised; border.color: custom.activeFocus ? Theme.accent : Theme.border }
            }

            RowButton {
                objectName: "myProfileRow"
                iconName: "user"
                text: I18n.tr.t("Мой профиль и достижения")
                onClicked: Client.store.setViewProfileId(page.user.id || "")
            }
            RowButton {
                objectName: "settingsRow"
                iconName: "settings"
                text: I18n.tr.t("Настройки")
                onClicked: FrameOverlays.openSettings()
            }
            // The language's own name: what a tap switches away from.
            RowButton {
                objectName: "languageRow"
                iconName: "monitor"
                text: I18n.tr.k("language")
                value: Client.store.language === "en" ? "English" : "Русский"
                onClicked: Client.setLanguage(Client.store.language === "en" ? "ru" : "en")
            }
        }
    }
}
