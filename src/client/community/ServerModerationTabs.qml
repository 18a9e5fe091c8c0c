import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import Vemra

// The members, bans, log and roles tabs of the server settings panel. `tab` names the one shown;
// each loads its list every time it is opened. One busy flag (the model's) covers every action.
Column {
    id: tabs
    objectName: "moderationTabs"
    spacing: 8

    property string tab: ""
    required property ServerModerationModel model

    onTabChanged: model.loadTab(tab)

    // A role's name, as typed into the new-role row and the role editor.
    component RoleNameField: TextField {
        id: field
        maximumLength: 32
        color: Theme.text
        placeholderTextColor: Theme.faint
        selectByMouse: true
        cursorDelegate: Component { Caret { } }
        background: Rectangle {
            radius: 6
            color: Theme.content
            border.color: field.activeFocus ? Theme.accent : Theme.border
        }
    }

    component Chip: Rectangle {
        property alias text: chipLabel.text
        property color tint: Theme.muted
        height: 18
        width: chipLabel.implicitWidth + 10
        radius: 4
        color: "transparent"
        border.color: tint
        PlainText {
            id: chipLabel
            anchors.centerIn: parent
            color: parent.tint
            font.pixelSize: Theme.small - 1
        }
    }
    component Action: Button {
        enabled: !tabs.model.busy
        palette.buttonText: Theme.text
        palette.disabled.buttonText: Theme.faint
        font.pixelSize: Theme.small
        background: Rectangle { radius: 5; color: parent.hovered ? Theme.hover : Theme.content; border.color: Theme.border }
    }
    component Empty: PlainText {
        width: tabs.width
        horizontalAlignment: Text.AlignHCenter
        color: Theme.muted
        topPadding: 16
        bottomPadding: 16
    }
    component Loading: BusyIndicator {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 28
        height: 28
    }

    // --- Members
    Column {
        objectName: "membersTab"
        visible: tabs.tab === "members"
        width: parent.width
        spacing: 6
        PlainText {
            objectName: "membersLoading"
            visible: tabs.model.loading === "members" && tabs.model.memberCount === 0
            text: I18n.tr.t("Загрузка участников...")
            color: Theme.muted
        }
        Empty {
            visible: tabs.model.loading !== "members" && tabs.model.memberCount === 0
            text: I18n.tr.t("Участников пока нет")
        }
        Repeater {
            model: tabs.model.members
            delegate: Rectangle {
                required property var modelData
                objectName: "memberEntry-" + modelData.userId
                width: tabs.width
                height: memberColumn.implicitHeight + 16
                radius: 6
                color: Theme.content
                FramedAvatar {
                    id: memberAvatar
                    x: 8
                    anchors.verticalCenter: parent.verticalCenter
                    size: 36
                    picture: modelData.avatar
                    name: modelData.nickname
                    frameId: modelData.avatarFrame
                }
                Column {
                    id: memberColumn
                    anchors.left: memberAvatar.right
                    anchors.leftMargin: 10
                    anchors.right: memberButtons.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    Flow {
                        width: parent.width
                        spacing: 6
                        PlainText {
                            text: modelData.nickname + (modelData.self ? " (" + I18n.tr.t("вы") + ")" : "")
                            color: Theme.text
                            font.weight: Font.DemiBold
                        }
                        Chip {
                            objectName: "timeoutChip"
                            visible: modelData.timedOut
                            text: I18n.tr.t("Тайм-аут")
                            tint: "#f59e0b"
                        }
                        Chip {
                            objectName: "baseRoleChip"
                            text: I18n.tr.t(modelData.baseRoleLabel)
                            tint: modelData.baseRole === "owner" ? "#fbbf24" : modelData.baseRole === "moderator"
                                                                              ? Theme.accentSoft : Theme.muted
                        }
                        Repeater {
                            model: modelData.roles
                            delegate: Chip {
                                required property var modelData
                                text: modelData.name
                                tint: modelData.color
                            }
                        }
                    }
                    PlainText {
                        text: modelData.joined
                        color: Theme.faint
                        font.pixelSize: Theme.small
                    }
                }
                Row {
                    id: memberButtons
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6
                    Action {
                        objectName: "appointButton"
                        visible: modelData.appoint
                        text: modelData.baseRole === "moderator" ? I18n.tr.t("Снять модератора") : I18n.tr.t("Модератор")
                        ToolTip.visible: hovered && modelData.baseRole !== "moderator"
                        ToolTip.text: I18n.tr.t("Сделать модератором")
                        onClicked: tabs.model.toggleModerator(modelData.userId)
                    }
                    Action {
                        objectName: "timeoutButton"
                        visible: modelData.timeout
                        text: modelData.timedOut ? I18n.tr.t("Снять тайм-аут") : I18n.tr.t("Тайм-аут 10 минут")
                        onClicked: tabs.model.toggleTimeout(modelData.userId)
                    }
                    Action {
                        objectName: "kickButton"
                        visible: modelData.kick
                        text: I18n.tr.t("Выгнать")
                        palette.buttonText: Theme.error
                        onClicked: {
                            const id = modelData.userId
                            ServerOverlays.confirm(tabs.model.kickQuestion(id), () => tabs.model.kick(id))
                        }
                    }
                }
            }
        }
    }

    // --- Bans
    Column {
        objectName: "bansTab"
        visible: tabs.tab === "bans"
        width: parent.width
        spacing: 6
        Loading { visible: tabs.model.loading === "bans"; running: visible }
        Empty {
            visible: tabs.model.loading !== "bans" && tabs.model.banCount === 0
            text: I18n.tr.t("Нет забаненных пользователей")
        }
        Repeater {
            model: tabs.model.bans
            delegate: Rectangle {
                required property var modelData
                objectName: "banEntry-" + modelData.userId
                width: tabs.width
                height: 52
                radius: 6
                color: Theme.content
                FramedAvatar {
                    id: banAvatar
                    x: 8
                    anchors.verticalCenter: parent.verticalCenter
                    size: 36
                    picture: modelData.avatar
                    name: modelData.nickname
                }
                Column {
                    anchors.left: banAvatar.right
                    anchors.leftMargin: 10
                    anchors.right: unbanButton.left
                    anchors.verticalCenter: parent.verticalCenter
                    PlainText { text: modelData.nickname; color: Theme.text; font.weight: Font.DemiBold }
                    PlainText {
                        objectName: "banLine"
                        width: parent.width
                        elide: Text.ElideRight
                        text: modelData.line
                        color: Theme.muted
                        font.pixelSize: Theme.small
                    }
                }
                Action {
                    id: unbanButton
                    objectName: "unbanButton"
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: I18n.tr.t("Разбанить")
                    onClicked: {
                        const id = modelData.userId
                        ServerOverlays.confirm(tabs.model.unbanQuestion(id), () => tabs.model.unban(id))
                    }
                }
            }
        }
    }

    // --- Log
    Column {
        objectName: "logTab"
        visible: tabs.tab === "log"
        width: parent.width
        spacing: 4
        Loading { visible: tabs.model.loading === "log"; running: visible }
        Empty {
            visible: tabs.model.loading !== "log" && tabs.model.log.length === 0
            wrapMode: Text.Wrap
            text: I18n.tr.t("Журнал пуст. Действия модерации появятся здесь.")
        }
        Repeater {
            model: tabs.model.log
            delegate: Rectangle {
                required property var modelData
                objectName: "logEntry"
                width: tabs.width
                height: logText.implicitHeight + 12
                radius: 6
                color: Theme.content
                Flow {
                    id: logText
                    x: 10
                    width: parent.width - 20
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    PlainText {
                        text: modelData.actor
                        color: Theme.text
                        font.pixelSize: Theme.small + 1
                        font.weight: Font.Bold
                    }
                    PlainText {
                        objectName: "logLine"
                        width: Math.min(implicitWidth, logText.width)
                        wrapMode: Text.Wrap
                        color: Theme.text
                        font.pixelSize: Theme.small + 1
                        text: modelData.action + (modelData.target !== "" ? " «" + modelData.target + "»" : "")
                              + (modelData.detail !== "" ? " — " + modelData.detail : "")
                    }
                    PlainText {
                        text: modelData.when
                        color: Theme.faint
                        font.pixelSize: Theme.small
                    }
                }
            }
        }
    }

    // --- Roles
    Column {
        objectName: "rolesTab"
        visible: tabs.tab === "roles"
        width: parent.width
        spacing: 8

        property var newPermissions: []
        property string newColor: "#5865F2"
        property string editing: ""
        property var editPermissions: []
        property string editColor: ""

        Connections {
            target: tabs.model
            function onRoleSaved() {
                newRoleName.text = ""
                rolesTab.newPermissions = []
                rolesTab.newColor = "#5865F2"
                rolesTab.editing = ""
            }
        }
        id: rolesTab

        ColorDialog {
            id: roleColorDialog
            property bool forEdit: false
            onAccepted: {
                if (forEdit)
                    rolesTab.editColor = selectedColor.toString()
                else
                    rolesTab.newColor = selectedColor.toString()
            }
        }

        PlainText {
            text: I18n.tr.t("Новая роль")
            color: Theme.muted
            font.pixelSize: Theme.small
            font.weight: Font.DemiBold
        }
        Row {
            width: parent.width
            spacing: 8
            Rectangle {
                objectName: "newRoleColor"
                width: 32; height: 32; radius: 6
                color: rolesTab.newColor
                border.color: Theme.border
                ToolTip.visible: colorHover.hovered
                ToolTip.text: I18n.tr.t("Цвет роли")
                HoverHandler { id: colorHover }
                TapHandler {
                    onTapped: {
                        roleColorDialog.forEdit = false
                        roleColorDialog.selectedColor = rolesTab.newColor
                        roleColorDialog.open()
                    }
                }
            }
            RoleNameField {
                id: newRoleName
                objectName: "newRoleName"
                width: parent.width - 32 - createButton.width - 16
                placeholderText: I18n.tr.t("Название роли...")
                onAccepted: tabs.model.createRole(text, rolesTab.newColor, rolesTab.newPermissions)
            }
            Action {
                id: createButton
                objectName: "createRoleButton"
                text: I18n.tr.t("Создать")
                enabled: !tabs.model.busy && newRoleName.text.trim() !== ""
                onClicked: tabs.model.createRole(newRoleName.text, rolesTab.newColor, rolesTab.newPermissions)
            }
        }
        PermissionPicker {
            id: newPicker
            objectName: "newRolePermissions"
            width: parent.width
            keys: tabs.model.permissionKeys()
            chosen: rolesTab.newPermissions
            onToggled: key => rolesTab.newPermissions = newPicker.toggle(rolesTab.newPermissions, key)
        }
        PlainText {
            width: parent.width
            wrapMode: Text.Wrap
            text: I18n.tr.t("Цвет роли автоматически окрашивает ник участника. Выдать роли можно в контекстном меню участника (правый клик по нику).")
            color: Theme.faint
            font.pixelSize: Theme.small
        }

        Loading { visible: tabs.model.loading === "roles"; running: visible }
        Empty {
            visible: tabs.model.loading !== "roles" && tabs.model.roleCount === 0
            wrapMode: Text.Wrap
            text: I18n.tr.t("Ролей пока нет. Создайте первую роль выше.")
        }
        Repeater {
            model: tabs.model.roles
            delegate: Rectangle {
                id: roleEntry
                required property var modelData
                readonly property bool editing: rolesTab.editing === modelData.id
                objectName: "roleEntry-" + modelData.name
                width: tabs.width
                height: (editing ? editor.implicitHeight : 40) + 8
                radius: 6
                color: Theme.content

                Row {
                    visible: !roleEntry.editing
                    x: 10
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 10; height: 10; radius: 5
                        color: modelData.color
                    }
                    PlainText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.name
                        color: modelData.color
                        font.weight: Font.DemiBold
                    }
                    PlainText {
                        objectName: "roleHolders"
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.members
                        color: Theme.muted
                        font.pixelSize: Theme.small
                    }
                }
                Row {
                    visible: !roleEntry.editing && modelData.manageable
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    Action {
                        objectName: "roleUp"
                        text: "▲"
                        enabled: !tabs.model.busy && !modelData.first
                        onClicked: tabs.model.moveRole(modelData.id, -1)
                    }
                    Action {
                        objectName: "roleDown"
                        text: "▼"
                        enabled: !tabs.model.busy && !modelData.last
                        onClicked: tabs.model.moveRole(modelData.id, 1)
                    }
                    Action {
                        objectName: "editRoleButton"
                        text: I18n.tr.t("Изменить")
                        onClicked: {
                            rolesTab.editing = modelData.id
                            rolesTab.editColor = modelData.color
                            rolesTab.editPermissions = modelData.permissions
                            editName.text = modelData.name
                        }
                    }
                    Action {
                        objectName: "deleteRoleButton"
                        text: I18n.tr.t("Удалить роль")
                        palette.buttonText: Theme.error
                        onClicked: {
                            const id = modelData.id
                            ServerOverlays.confirm(tabs.model.deleteQuestion(id), () => tabs.model.deleteRole(id))
                        }
                    }
                }
                Column {
                    id: editor
                    visible: roleEntry.editing
                    x: 8
                    y: 4
                    width: parent.width - 16
                    spacing: 6
                    Row {
                        width: parent.width
                        spacing: 8
                        Rectangle {
                            width: 32; height: 32; radius: 6
                            color: rolesTab.editColor
                            border.color: Theme.border
                            TapHandler {
                                onTapped: {
                                    roleColorDialog.forEdit = true
                                    roleColorDialog.selectedColor = rolesTab.editColor
                                    roleColorDialog.open()
                                }
                            }
                        }
                        RoleNameField {
                            id: editName
                            objectName: "editRoleName"
                            width: parent.width - 32 - doneButton.width - 16
                            onAccepted: tabs.model.updateRole(modelData.id, text, rolesTab.editColor, rolesTab.editPermissions)
                        }
                        Action {
                            id: doneButton
                            objectName: "saveRoleButton"
                            text: I18n.tr.t("Готово")
                            onClicked: tabs.model.updateRole(modelData.id, editName.text, rolesTab.editColor,
                                                             rolesTab.editPermissions)
                        }
                    }
                    PermissionPicker {
                        id: editPicker
                        width: parent.width
                        keys: tabs.model.permissionKeys()
                        chosen: rolesTab.editPermissions
                        onToggled: key => rolesTab.editPermissions = editPicker.toggle(rolesTab.editPermissions, key)
                    }
                }
            }
        }
    }
}
