import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import Vemra

// The server's settings, general tab: icon, banner, background pattern, name, description,
// publicity, then "Удалить сервер" and "Сохранить" — for the owner. Anyone else reads why nothing
// can be changed here. Opened by "Настройки сервера" in the rail's and the header's menus through
// ServerOverlays.
DialogLayer {
    id: panel
    objectName: "serverSettingsPanel"
    boxName: "serverSettingsBox"
    boxWidth: 560
    boxHeight: Math.min(form.implicitHeight, (parent ? parent.height : 760) - 80)

    // The tab shown: "general", "members", "bans", "log" or "roles".
    property string tab: "general"

    function open(serverId) {
        general.load(serverId)
        moderation.open(serverId)
        tab = "general"
        show()
        forceActiveFocus()
    }

    Connections {
        target: ServerOverlays
        function onServerSettingsRequested(serverId) { panel.open(serverId) }
    }

    ServerModerationModel {
        id: moderation
        actions: typeof Client !== "undefined" ? Client.moderation : null
    }

    ServerSettingsModel {
        id: general
        actions: typeof Client !== "undefined" ? Client.servers : null
        onSaved: panel.close()
    }

    ImagePicker {
        id: iconPicker
        onPicked: picture => general.icon = picture
        onFailed: text => Client.store.pushToast(text !== "" ? text : "Не удалось загрузить иконку", "error")
    }
    FileDialog {
        id: iconFiles
        fileMode: FileDialog.OpenFile
        nameFilters: iconPicker.nameFilters
        onAccepted: iconPicker.fileChosen(selectedFile)
        onRejected: iconPicker.fileChosen("")
    }
    Connections {
        target: iconPicker
        function onFileWanted() { iconFiles.open() }
    }
    ImagePicker {
        id: bannerPicker
        onPicked: picture => general.banner = picture
        onFailed: text => Client.store.pushToast(text !== "" ? text : "Не удалось загрузить баннер", "error")
    }
    FileDialog {
        id: bannerFiles
        fileMode: FileDialog.OpenFile
        nameFilters: bannerPicker.nameFilters
        onAccepted: bannerPicker.fileChosen(selectedFile)
        onRejected: bannerPicker.fileChosen("")
    }
    Connections {
        target: bannerPicker
        function onFileWanted() { bannerFiles.open() }
    }

    component Heading: PlainText {
        color: Theme.muted
        font.pixelSize: Theme.small
        font.weight: Font.DemiBold
    }
    component Hint: PlainText {
        width: parent.width
        wrapMode: Text.Wrap
        color: Theme.faint
        font.pixelSize: Theme.small
    }
    component Plain: Button {
        palette.buttonText: Theme.text
        palette.disabled.buttonText: Theme.faint
        background: Rectangle { radius: 6; color: parent.hovered ? Theme.hover : Theme.content; border.color: Theme.border }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: form.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: form
            width: parent.width
            spacing: 12

            PlainText {
                text: I18n.tr.t("Настройки сервера")
                color: Theme.text
                font.pixelSize: Theme.title + 2
                font.weight: Font.DemiBold
            }

            // The tabs the user may see, with the counts of what their lists hold.
            Row {
                objectName: "settingsTabs"
                spacing: 4
                Repeater {
                    model: moderation.tabs
                    delegate: Button {
                        required property string modelData
                        readonly property var names: ({ general: "Общие", members: "Участники", bans: "Баны",
                                                        log: "Журнал", roles: "Роли" })
                        readonly property int count: modelData === "members" ? moderation.memberCount
                                                   : modelData === "bans" ? moderation.banCount
                                                   : modelData === "roles" ? moderation.roleCount : -1
                        objectName: "tab-" + modelData
                        text: I18n.tr.t(names[modelData]) + (count > 0 ? " " + count : "")
                        palette.buttonText: panel.tab === modelData ? Theme.text : Theme.muted
                        background: Rectangle {
                            radius: 6
                            color: panel.tab === modelData ? Theme.hover : "transparent"
                        }
                        onClicked: {
                            if (panel.tab === modelData)
                                moderation.loadTab(modelData)
                            panel.tab = modelData
                        }
                    }
                }
            }

            ServerModerationTabs {
                width: parent.width
                visible: panel.tab !== "general"
                tab: panel.tab === "general" ? "" : panel.tab
                model: moderation
            }

            Column {
                objectName: "notOwnerNote"
                visible: !general.isOwner && panel.tab === "general"
                width: parent.width
                spacing: 6
                PlainText {
                    text: I18n.tr.t("Вы") + " " + I18n.tr.t(general.myRoleName) + " " + I18n.tr.t("этого сервера")
                    color: Theme.text
                    font.weight: Font.DemiBold
                }
                Hint {
                    text: I18n.tr.t("Изменять название и удалять сервер может только владелец. Перейдите на вкладку «Участники», чтобы посмотреть список участников.")
                }
            }

            Column {
                objectName: "generalTab"
                visible: general.isOwner && panel.tab === "general"
                width: parent.width
                spacing: 12

                Heading { text: I18n.tr.t("Иконка сервера") }
                Row {
                    spacing: 12
                    ServerIconTile {
                        objectName: "settingsIcon"
                        size: 64
                        icon: general.icon
                        name: general.name
                    }
                    Plain {
                        objectName: "uploadIcon"
                        anchors.verticalCenter: parent.verticalCenter
                        text: I18n.tr.t("Загрузить картинку")
                        onClicked: iconPicker.pickImage(256)
                    }
                    Plain {
                        objectName: "resetIcon"
                        anchors.verticalCenter: parent.verticalCenter
                        text: I18n.tr.t("Сбросить")
                        enabled: general.icon !== ""
                        onClicked: general.icon = ""
                    }
                }
                Hint { text: I18n.tr.t("PNG / JPG / WEBP. Автоматически сжимается до 256px.") }

                Heading { text: I18n.tr.t("Баннер сервера") }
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
                        visible: general.banner !== ""
                        source: visible ? general.banner : ""
                        fillMode: Image.PreserveAspectCrop
                    }
                    Icon {
                        anchors.centerIn: parent
                        visible: general.banner === ""
                        name: "folderPlus"
                        size: 28
                        color: Theme.faint
                    }
                }
                Row {
                    spacing: 8
                    Plain {
                        objectName: "uploadBanner"
                        text: I18n.tr.t("Загрузить баннер")
                        onClicked: bannerPicker.pickImage(680)
                    }
                    Plain {
                        objectName: "resetBanner"
                        text: I18n.tr.t("Сбросить")
                        enabled: general.banner !== ""
                        onClicked: general.banner = ""
                    }
                }
                Hint { text: I18n.tr.t("Отображается в шапке списка каналов. PNG / JPG / WEBP, сжимается автоматически.") }

                ServerBackgroundEditor {
                    width: parent.width
                    settings: general
                }

                Heading { text: I18n.tr.t("Название сервера") }
                TextField {
                    id: nameField
                    objectName: "serverNameField"
                    width: parent.width
                    cursorDelegate: Caret { }
                    text: general.name
                    color: Theme.text
                    selectByMouse: true
                    background: Rectangle { radius: 6; color: Theme.content; border.color: nameField.activeFocus ? Theme.accent : Theme.border }
                    onTextEdited: general.name = text
                }

                Heading { text: I18n.tr.t("Описание сервера") }
                TextArea {
                    id: descriptionField
                    objectName: "serverDescriptionField"
                    width: parent.width
                    height: 56
                    wrapMode: TextEdit.Wrap
                    cursorDelegate: Caret { }
                    text: general.description
                    placeholderText: I18n.tr.t("Коротко о сервере — видно в обзоре серверов…")
                    placeholderTextColor: Theme.faint
                    color: Theme.text
                    background: Rectangle { radius: 6; color: Theme.content; border.color: descriptionField.activeFocus ? Theme.accent : Theme.border }
                    onTextChanged: {
                        if (text.length > 200) {
                            text = text.slice(0, 200)
                            cursorPosition = text.length
                        }
                        if (activeFocus)
                            general.description = text
                    }
                }
                PlainText {
                    objectName: "descriptionCounter"
                    text: descriptionField.text.length + "/200"
                    color: Theme.faint
                    font.pixelSize: Theme.small
                }

                Row {
                    width: parent.width
                    spacing: 10
                    Switch {
                        id: publicSwitch
                        objectName: "publicSwitch"
                        checked: general.isPublic
                        onToggled: general.isPublic = checked
                    }
                    Column {
                        width: parent.width - publicSwitch.width - 10
                        anchors.verticalCenter: parent.verticalCenter
                        PlainText {
                            text: I18n.tr.t("Публичный сервер")
                            color: Theme.text
                            font.weight: Font.DemiBold
                        }
                        Hint { text: I18n.tr.t("Сервер появится в обзоре серверов — любой сможет найти его по названию и вступить") }
                    }
                }

                Item {
                    width: parent.width
                    height: saveButton.implicitHeight
                    Button {
                        objectName: "deleteServerButton"
                        anchors.left: parent.left
                        text: I18n.tr.t("Удалить сервер")
                        palette.buttonText: "white"
                        background: Rectangle { radius: 6; color: Theme.error }
                        onClicked: {
                            const id = general.serverId
                            ServerOverlays.confirm(I18n.tr.t("Вы уверены, что хотите удалить сервер") + " \"" + general.name
                                                   + "\"? " + I18n.tr.t("Это действие необратимо") + ".", () => {
                                panel.close()
                                Client.store.setActiveServer("")
                                Client.servers.requestDeleteServer(id)
                            })
                        }
                    }
                    Button {
                        id: saveButton
                        objectName: "saveServerSettings"
                        anchors.right: parent.right
                        text: I18n.tr.t("Сохранить")
                        enabled: general.canSave
                        palette.buttonText: "white"
                        palette.disabled.buttonText: Theme.muted
                        background: Rectangle { radius: 6; color: parent.enabled ? Theme.accent : Theme.selected }
                        onClicked: general.save()
                    }
                }
            }
        }
    }
}
