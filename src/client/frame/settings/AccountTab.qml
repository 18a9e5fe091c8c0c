import QtQuick
import QtQuick.Controls.Basic
import Vemra

// The account tab: the framed avatar (enlarged by a click, replaced through the camera button),
// the nickname, the avatar frames, the profile banner, signing out and the version line. While a
// profile change runs, the avatar glows and the save, reset, frame and banner buttons wait.
Column {
    id: tab
    objectName: "accountTab"

    required property SettingsModel settings
    readonly property var user: Client.store.currentUser

    // The avatar was clicked: the dialog shows it large. "Проверить" was pressed.
    signal enlargeRequested()
    signal updateCheckRequested()

    spacing: 12

    component Heading: PlainText {
        color: Theme.text
        font.pixelSize: Theme.title
        font.weight: Font.DemiBold
    }
    component Hint: PlainText {
        width: parent.width
        wrapMode: Text.Wrap
        color: Theme.muted
        font.pixelSize: Theme.small
    }
    component Plain: Button {
        id: plain
        property bool danger: false
        palette.buttonText: danger ? Theme.error : Theme.text
        palette.disabled.buttonText: Theme.faint
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        background: Rectangle {
            radius: 6
            color: plain.hovered && plain.enabled ? Theme.hover : Theme.content
            border.color: plain.visualFocus ? Theme.accentSoft : Theme.border
        }
    }

    // The failure texts of the image preparation are shown as they are written.
    ImagePicker {
        id: avatarPicker
        objectName: "avatarPicker"
        onPicked: picture => tab.settings.setAvatar(picture)
        onFailed: text => Client.store.pushToast(text !== "" ? text : "Не удалось загрузить аватарку", "error")
    }
    ImagePicker {
        id: bannerPicker
        objectName: "bannerPicker"
        onPicked: picture => tab.settings.setBanner(picture)
        onFailed: text => Client.store.pushToast(text !== "" ? text : "Не удалось загрузить баннер", "error")
    }
    // The system file dialogs are made when first asked for.
    Loader {
        active: false
        sourceComponent: Component { ImageFileDialog { picker: avatarPicker } }
        Connections {
            target: avatarPicker
            enabled: !parent.active
            function onFileWanted() { parent.active = true; parent.item.open() }
        }
    }
    Loader {
        active: false
        sourceComponent: Component { ImageFileDialog { picker: bannerPicker } }
        Connections {
            target: bannerPicker
            enabled: !parent.active
            function onFileWanted() { parent.active = true; parent.item.open() }
        }
    }

    Heading { text: I18n.tr.t("Профиль") }

    Row {
        width: parent.width
        spacing: 16

        Item {
            id: avatarPlace
            width: 96
            height: 96

            // A soft pulse while a profile change runs; nothing moves otherwise.
            Rectangle {
                objectName: "busyGlow"
                anchors.centerIn: parent
                width: parent.width + 10
                height: width
                radius: width / 2
                color: "transparent"
                border.width: 4
                border.color: Theme.accentSoft
                visible: tab.settings.busy
                SequentialAnimation on opacity {
                    running: tab.settings.busy
                    loops: Animation.Infinite
                    NumberAnimation { from: 0.2; to: 0.8; duration: 700; easing.type: Easing.InOutQuad }
                    NumberAnimation { from: 0.8; to: 0.2; duration: 700; easing.type: Easing.InOutQuad }
                }
            }
            FramedAvatar {
                id: avatar
                objectName: "accountAvatar"
                anchors.centerIn: parent
                size: 80
                picture: tab.user.avatar || ""
                name: tab.user.name || ""
                frameId: tab.user.avatarFrame || ""
                clickable: true
                title: I18n.tr.t("Увеличить аватарку")
                onClicked: tab.enlargeRequested()
            }
            AbstractButton {
                id: camera
                objectName: "changeAvatar"
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                width: 30
                height: 30
                hoverEnabled: true
                text: I18n.tr.t("Сменить аватарку")
                Accessible.name: text
                onClicked: avatarPicker.pickImage(256)
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                background: Rectangle {
                    radius: 15
                    color: camera.hovered ? Theme.accentSoft : Theme.accent
                    border.width: 2
                    border.color: Theme.raised
                }
                contentItem: Item {
                    Icon { anchors.centerIn: parent; name: "camera"; size: 16; color: "white" }
                }
                PlainToolTip {
                    visible: camera.hovered
                    text: camera.text
                }
            }
        }

        Column {
            width: parent.width - avatarPlace.width - parent.spacing
            spacing: 6

            PlainText {
                text: I18n.tr.t("Ник")
                color: Theme.muted
                font.pixelSize: Theme.small
                font.weight: Font.DemiBold
            }
            Row {
                width: parent.width
                spacing: 8
                TextField {
                    id: nickname
                    objectName: "nicknameField"
                    width: parent.width - saveNick.width - parent.spacing
                    maximumLength: 24
                    text: tab.settings.nicknameField
                    onTextEdited: tab.settings.nicknameField = text
                    cursorDelegate: Caret { }
                    color: Theme.text
                    Accessible.name: I18n.tr.t("Ник")
                    Keys.onReturnPressed: tab.settings.saveNickname()
                    Keys.onEnterPressed: tab.settings.saveNickname()
                    background: Rectangle {
                        radius: 6
                        color: Theme.content
                        border.color: nickname.activeFocus ? Theme.accent : Theme.border
                    }
                }
                Plain {
                    id: saveNick
                    objectName: "saveNickname"
                    text: I18n.tr.t("Сохранить")
                    enabled: tab.settings.nicknameSavable
                    onClicked: tab.settings.saveNickname()
                }
            }
            Hint { text: I18n.tr.t("Нажмите на камеру, чтобы загрузить новую аватарку") }
            AbstractButton {
                id: resetAvatar
                objectName: "resetAvatar"
                text: I18n.tr.t("Сбросить аватарку (сгенерировать)")
                enabled: !tab.settings.busy
                hoverEnabled: true
                Accessible.name: text
                onClicked: tab.settings.resetAvatar()
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                contentItem: PlainText {
                    text: resetAvatar.text
                    color: !resetAvatar.enabled ? Theme.faint : Theme.link
                    font.pixelSize: Theme.small
                    font.underline: resetAvatar.hovered || resetAvatar.visualFocus
                }
                background: null
            }
            PlainText {
                objectName: "userId"
                text: (tab.user.id || "") !== "" ? tab.user.id : "—"
                color: Theme.faint
                font.family: "monospace"
                font.pixelSize: Theme.small
            }
        }
    }

    Heading { text: I18n.tr.t("Рамка аватарки") }
    Hint { text: I18n.tr.t("Рамка видна всем: в чате, голосе и профиле") }
    Grid {
        id: frames
        objectName: "frameGrid"
        width: parent.width
        columns: 5
        spacing: 8
        readonly property real cell: (width - spacing * (columns - 1)) / columns
        Repeater {
            model: AvatarStyle.frames
            delegate: AbstractButton {
                id: frameButton
                required property var modelData
                readonly property bool current: (tab.user.avatarFrame || "") === modelData.id
                objectName: "frame_" + (modelData.id !== "" ? modelData.id : "none")
                width: frames.cell
                height: 92
                hoverEnabled: true
                enabled: !tab.settings.busy
                text: I18n.tr.t(modelData.name)
                Accessible.name: text
                Accessible.checkable: true
                Accessible.checked: current
                onClicked: tab.settings.chooseFrame(modelData.id)
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                background: Rectangle {
                    radius: 8
                    color: frameButton.hovered && frameButton.enabled ? Theme.hover : Theme.content
                    border.width: frameButton.current || frameButton.visualFocus ? 2 : 1
                    border.color: frameButton.current ? Theme.accent
                        : frameButton.visualFocus ? Theme.accentSoft : Theme.border
                    opacity: frameButton.enabled ? 1 : 0.6
                }
                contentItem: Item {
                    FramedAvatar {
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: 10
                        size: 42
                        picture: tab.user.avatar || ""
                        name: tab.user.name || ""
                        frameId: frameButton.modelData.id
                    }
                    PlainText {
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 8
                        width: parent.width - 8
                        horizontalAlignment: Text.AlignHCenter
                        elide: Text.ElideRight
                        text: frameButton.text
                        color: Theme.muted
                        font.pixelSize: 11
                    }
                    PlainText {
                        anchors.right: parent.right
                        anchors.top: parent.top
                        anchors.margins: 6
                        visible: frameButton.current
                        text: "✓"
                        color: Theme.accentSoft
                        font.weight: Font.Bold
                    }
                }
            }
        }
    }

    Heading { text: I18n.tr.t("Баннер профиля") }
    Hint { text: I18n.tr.t("Большая картинка в шапке твоего профиля. PNG / JPG / WEBP, сжимается автоматически.") }
    Rectangle {
        objectName: "bannerPreview"
        width: parent.width
        height: 112
        radius: 8
        clip: true
        gradient: Gradient {
            GradientStop { position: 0; color: "#1b1b24" }
            GradientStop { position: 1; color: "#0c0c10" }
        }
        Image {
            anchors.fill: parent
            visible: (tab.user.banner || "") !== ""
            source: visible ? tab.user.banner : ""
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
        }
        Icon {
            anchors.centerIn: parent
            visible: (tab.user.banner || "") === "" && !tab.settings.busy
            name: "image"
            size: 28
            color: Theme.faint
        }
        BusyIndicator {
            anchors.centerIn: parent
            running: tab.settings.busy
            visible: running
        }
    }
    Row {
        spacing: 8
        Plain {
            objectName: "uploadBanner"
            text: I18n.tr.t("Загрузить баннер")
            enabled: !tab.settings.busy
            onClicked: bannerPicker.pickImage(680)
        }
        Plain {
            objectName: "resetBanner"
            text: I18n.tr.t("Сбросить")
            enabled: !tab.settings.busy && (tab.user.banner || "") !== ""
            onClicked: tab.settings.resetBanner()
        }
    }

    Rectangle {
        width: parent.width
        height: signOutRow.implicitHeight + 20
        radius: 8
        color: Theme.content
        border.color: Theme.border
        Column {
            id: signOutRow
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.right: signOut.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3
            PlainText {
                text: I18n.tr.t("Выйти из аккаунта")
                color: Theme.text
                font.weight: Font.DemiBold
            }
            Hint { text: I18n.tr.t("Завершить сессию на этом устройстве") }
        }
        Plain {
            id: signOut
            objectName: "signOut"
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            danger: true
            text: I18n.tr.t("Выйти")
            onClicked: tab.settings.signOut()
        }
    }

    Rectangle {
        width: parent.width
        height: updatesRow.implicitHeight + 20
        radius: 8
        color: Theme.content
        border.color: Theme.border
        Column {
            id: updatesRow
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.right: check.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3
            PlainText {
                text: I18n.tr.t("Обновления")
                color: Theme.text
                font.weight: Font.DemiBold
            }
            PlainText {
                objectName: "versionLine"
                width: parent.width
                wrapMode: Text.Wrap
                text: I18n.tr.t("Версия приложения") + " " + tab.settings.versionText + " · "
                    + I18n.tr.t("автоматически обновляется")
                color: Theme.muted
                font.pixelSize: Theme.small
            }
        }
        Plain {
            id: check
            objectName: "checkUpdates"
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            text: I18n.tr.t("Проверить")
            onClicked: tab.updateCheckRequested()
        }
    }
}
