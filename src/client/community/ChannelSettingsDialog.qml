import QtQuick
import QtQuick.Controls.Basic
import Vemra

// "Настройки канала": name, (forums) description, who may write or speak (and create topics),
// which roles see the channel, (text and forums) slow mode. "Сохранить" runs the three saving
// steps; a failing step leaves the dialog open with its toast. Opened from a channel's gear in the
// channel list through ServerOverlays.
DialogLayer {
    id: dialog
    objectName: "channelSettingsDialog"
    boxName: "channelSettingsBox"
    boxWidth: 500
    boxHeight: Math.min(form.implicitHeight, (parent ? parent.height : 700) - 80)
    busy: settings.busy

    function open(serverId, channelId) {
        settings.load(serverId, channelId)
        show()
        nameField.forceActiveFocus()
    }

    Connections {
        target: ServerOverlays
        function onChannelSettingsRequested(serverId, channelId) { dialog.open(serverId, channelId) }
    }

    ChannelSettingsModel {
        id: settings
        actions: typeof Client !== "undefined" ? Client.servers : null
        onSaved: dialog.close()
    }

    component Heading: PlainText {
        color: Theme.muted
        font.pixelSize: Theme.small
        font.weight: Font.DemiBold
    }
    component Note: PlainText {
        width: parent.width
        wrapMode: Text.Wrap
        color: Theme.faint
        font.pixelSize: Theme.small
    }
    component RoleChoice: Column {
        id: choice
        property string title: ""
        property string value: "member"
        signal chosen(string value)
        width: parent.width
        spacing: 4
        Heading { text: I18n.tr.t(choice.title) }
        ComboBox {
            objectName: "roleChoice"
            width: parent.width
            model: settings.roleChoices.map(c => I18n.tr.t(c.label))
            currentIndex: Math.max(0, settings.roleChoices.findIndex(c => c.value === choice.value))
            onActivated: index => choice.chosen(settings.roleChoices[index].value)
        }
        Note {
            readonly property var current: settings.roleChoices.find(c => c.value === choice.value)
            text: current ? I18n.tr.t(current.description) : ""
        }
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
                text: I18n.tr.t("Настройки канала")
                color: Theme.text
                font.pixelSize: Theme.title + 2
                font.weight: Font.DemiBold
            }

            Heading { text: I18n.tr.t("Название канала") }
            TextField {
                id: nameField
                objectName: "channelNameField"
                width: parent.width
                cursorDelegate: Caret { }
                text: settings.name
                color: Theme.text
                selectByMouse: true
                background: Rectangle { radius: 6; color: Theme.content; border.color: nameField.activeFocus ? Theme.accent : Theme.border }
                onTextEdited: settings.name = text
            }

            Column {
                visible: settings.channelType === "forum"
                width: parent.width
                spacing: 4
                Heading { text: I18n.tr.t("Описание форума") }
                TextField {
                    id: descriptionField
                    objectName: "forumDescriptionField"
                    width: parent.width
                    maximumLength: 200
                    cursorDelegate: Caret { }
                    text: settings.description
                    placeholderText: I18n.tr.t("Коротко о том, о чём здесь можно писать...")
                    placeholderTextColor: Theme.faint
                    color: Theme.text
                    background: Rectangle { radius: 6; color: Theme.content; border.color: Theme.border }
                    onTextEdited: settings.description = text
                }
            }

            RoleChoice {
                objectName: "mainRoleChoice"
                title: settings.channelType === "voice" ? "Кто может говорить" : "Кто может писать"
                value: settings.mainRole
                onChosen: value => settings.mainRole = value
            }
            RoleChoice {
                objectName: "createPostsRoleChoice"
                visible: settings.channelType === "forum"
                title: "Кто может создавать темы"
                value: settings.createPostsRole
                onChosen: value => settings.createPostsRole = value
            }

            Heading { text: I18n.tr.t("Видимость канала") }
            Note {
                text: I18n.tr.t(settings.serverRoles.length === 0 ? "Сначала создайте роли во вкладке «Роли»."
                                : settings.allowedRoles.length === 0
                                  ? "Канал видят все участники сервера. Отметьте роли, чтобы скрыть его от остальных."
                                  : "Канал видят только выбранные роли, владелец и администраторы.")
            }
            Flow {
                width: parent.width
                spacing: 6
                Repeater {
                    model: settings.serverRoles
                    delegate: Button {
                        required property var modelData
                        readonly property bool chosen: settings.allowedRoles.indexOf(modelData.roleId) >= 0
                        objectName: "visibleTo_" + modelData.roleId
                        text: modelData.name
                        palette.buttonText: chosen ? "white" : (modelData.color || Theme.text)
                        background: Rectangle { radius: 12; color: parent.chosen ? Theme.accent : Theme.content; border.color: Theme.border }
                        onClicked: settings.toggleAllowedRole(modelData.roleId)
                    }
                }
            }

            Column {
                visible: settings.channelType !== "voice"
                width: parent.width
                spacing: 4
                Heading { text: I18n.tr.t("Медленный режим (slowmode)") }
                ComboBox {
                    objectName: "slowmodeChoice"
                    width: parent.width
                    model: settings.slowmodeChoices.map(c => I18n.tr.t(c.label))
                    currentIndex: Math.max(0, settings.slowmodeChoices.findIndex(c => c.seconds === settings.slowmode))
                    onActivated: index => settings.slowmode = settings.slowmodeChoices[index].seconds
                }
                Note {
                    text: I18n.tr.t("Каждый участник сможет писать не чаще, чем раз в выбранный промежуток времени. Роли с правом «Обход медленного режима» его игнорируют.")
                }
            }

            Note {
                text: I18n.tr.t("Ограничение применяется ко всем участникам, включая будущих. Владелец и администраторы могут управлять каналом независимо от прав на сообщения.")
            }
            Row {
                anchors.right: parent.right
                spacing: 8
                Button {
                    objectName: "channelSettingsCancel"
                    text: I18n.tr.t("Отмена")
                    enabled: !settings.busy
                    palette.buttonText: Theme.text
                    background: Rectangle { radius: 6; color: parent.hovered ? Theme.hover : Theme.content; border.color: Theme.border }
                    onClicked: dialog.close()
                }
                Button {
                    objectName: "channelSettingsSave"
                    text: I18n.tr.t("Сохранить")
                    enabled: !settings.busy && settings.name.trim() !== ""
                    palette.buttonText: "white"
                    palette.disabled.buttonText: Theme.muted
                    background: Rectangle { radius: 6; color: parent.enabled ? Theme.accent : Theme.selected }
                    onClicked: settings.save()
                }
            }
        }
    }
}
