import QtQuick
import QtQuick.Controls.Basic
import Vemra

// "Пригласить друзей" for one server: its invite link (made with a use limit, copied with a tick)
// and the friends to invite, filtered by name. Failures show in the dialog. Opened from the server
// header's menu through ServerOverlays.
DialogLayer {
    id: dialog
    objectName: "inviteFriendsDialog"
    boxName: "inviteFriendsBox"
    boxWidth: 480
    boxHeight: form.implicitHeight

    function open(serverId) {
        invites.serverId = serverId
        invites.open()
        search.text = ""
        show()
        search.forceActiveFocus()
    }

    Connections {
        target: ServerOverlays
        function onInviteFriendsRequested(serverId) { dialog.open(serverId) }
    }

    InviteFriendsModel {
        id: invites
        actions: typeof Client !== "undefined" ? Client.servers : null
        query: search.text
    }

    readonly property var limits: [
        { value: 0, label: "Без ограничений" },
        { value: 1, label: "1 использование" },
        { value: 10, label: "10 использований" },
        { value: 50, label: "50 использований" }
    ]

    component Pill: Button {
        palette.buttonText: Theme.text
        background: Rectangle { radius: 6; color: parent.hovered ? Theme.hover : Theme.content; border.color: Theme.border }
    }

    Column {
        id: form
        width: parent.width
        spacing: 10

        PlainText {
            text: I18n.tr.t("Пригласить друзей")
            color: Theme.text
            font.pixelSize: Theme.title + 2
            font.weight: Font.DemiBold
        }
        PlainText {
            objectName: "inviteSubtitle"
            width: parent.width
            wrapMode: Text.Wrap
            text: I18n.tr.t("Выбери друга, чтобы пригласить его на сервер") + " «" + invites.serverName + "»."
            color: Theme.muted
            font.pixelSize: Theme.small + 1
        }

        PlainText {
            text: I18n.tr.t("Ссылка-приглашение")
            color: Theme.muted
            font.pixelSize: Theme.small
            font.weight: Font.DemiBold
        }
        Row {
            visible: invites.linkUrl === ""
            spacing: 8
            ComboBox {
                id: limitChoice
                objectName: "inviteLimit"
                width: 190
                model: dialog.limits.map(l => I18n.tr.t(l.label))
                currentIndex: Math.max(0, dialog.limits.findIndex(l => l.value === invites.chosenLimit))
                onActivated: index => invites.chosenLimit = dialog.limits[index].value
            }
            Button {
                objectName: "createInviteLink"
                text: I18n.tr.t("Создать ссылку")
                enabled: !invites.linkBusy
                palette.buttonText: "white"
                background: Rectangle { radius: 6; color: parent.enabled ? Theme.accent : Theme.selected }
                onClicked: invites.createLink()
            }
        }
        Column {
            visible: invites.linkUrl !== ""
            width: parent.width
            spacing: 6
            Row {
                width: parent.width
                spacing: 8
                TextField {
                    objectName: "inviteLinkUrl"
                    width: parent.width - copyButton.width - 8
                    readOnly: true
                    text: invites.linkUrl
                    color: Theme.text
                    selectByMouse: true
                    background: Rectangle { radius: 6; color: Theme.content; border.color: Theme.border }
                }
                Pill {
                    id: copyButton
                    objectName: "copyInviteLink"
                    text: invites.copied ? "✓" : I18n.tr.t("Копировать")
                    onClicked: invites.copyLink()
                }
            }
            PlainText {
                objectName: "inviteLinkLimit"
                width: parent.width
                wrapMode: Text.Wrap
                text: invites.limitText(invites.linkMaxUses) + ". " + I18n.tr.t("Любой, у кого есть ссылка, сможет вступить.")
                color: Theme.muted
                font.pixelSize: Theme.small
            }
            Pill {
                objectName: "createNewInviteLink"
                text: I18n.tr.t("Создать новую ссылку")
                enabled: !invites.linkBusy
                onClicked: invites.createLink()
            }
        }
        PlainText {
            objectName: "inviteLinkError"
            visible: invites.linkError !== ""
            width: parent.width
            wrapMode: Text.Wrap
            text: I18n.tr.t(invites.linkError)
            color: Theme.error
            font.pixelSize: Theme.small + 1
        }

        PlainText {
            text: I18n.tr.t("или пригласи друга")
            color: Theme.muted
            font.pixelSize: Theme.small
            font.weight: Font.DemiBold
        }
        TextField {
            id: search
            objectName: "inviteSearch"
            width: parent.width
            cursorDelegate: Caret { }
            placeholderText: I18n.tr.t("Поиск по друзьям...")
            placeholderTextColor: Theme.faint
            color: Theme.text
            selectByMouse: true
            background: Rectangle { radius: 6; color: Theme.content; border.color: search.activeFocus ? Theme.accent : Theme.border }
        }
        PlainText {
            objectName: "inviteError"
            visible: invites.inviteError !== ""
            width: parent.width
            wrapMode: Text.Wrap
            text: I18n.tr.t(invites.inviteError)
            color: Theme.error
            font.pixelSize: Theme.small + 1
        }
        Column {
            objectName: "inviteFriendsEmpty"
            visible: invites.friends.length === 0
            width: parent.width
            spacing: 4
            topPadding: 8
            PlainText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: I18n.tr.t(invites.hasFriends ? "Никого не найдено" : "У тебя пока нет друзей")
                color: Theme.text
                font.weight: Font.DemiBold
            }
            PlainText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: I18n.tr.t(invites.hasFriends ? "Попробуй другой запрос."
                                                   : "Сначала добавь друга, чтобы пригласить его на сервер.")
                color: Theme.muted
                font.pixelSize: Theme.small + 1
            }
        }
        Repeater {
            model: invites.friends
            delegate: Item {
                id: friendRow
                required property var modelData
                objectName: "inviteFriend_" + modelData.userId
                width: form.width
                height: 44
                FramedAvatar {
                    id: avatar
                    anchors.verticalCenter: parent.verticalCenter
                    picture: friendRow.modelData.avatar
                    name: friendRow.modelData.name
                    size: 32
                }
                PlainText {
                    anchors.left: avatar.right
                    anchors.leftMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    text: friendRow.modelData.name
                    color: Theme.text
                }
                PlainText {
                    objectName: "inviteSent"
                    visible: friendRow.modelData.sent
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: I18n.tr.t("Отправлено")
                    color: Theme.online
                }
                Button {
                    objectName: "inviteButton"
                    visible: !friendRow.modelData.sent
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: I18n.tr.t("Пригласить")
                    palette.buttonText: "white"
                    background: Rectangle { radius: 6; color: Theme.accent }
                    onClicked: invites.invite(friendRow.modelData.userId)
                }
            }
        }
    }
}
