import QtQuick
import QtQuick.Controls.Basic
import Vemra

// The security tab: who may send friend requests and who may call (kept by the service, changed
// through the profile), and what protects voice.
Column {
    id: tab
    objectName: "securityTab"

    required property SettingsModel settings

    spacing: 10

    component Hint: PlainText {
        width: parent.width
        wrapMode: Text.Wrap
        color: Theme.muted
        font.pixelSize: Theme.small
    }

    // One policy: its title, a choice per value and the hint below.
    component Policy: Column {
        id: policy
        property string title: ""
        property string hint: ""
        property var choices: []
        property string current: ""
        property string name: ""
        signal chosen(string value)
        width: parent.width
        spacing: 6
        PlainText {
            text: policy.title
            color: Theme.text
            font.weight: Font.DemiBold
        }
        Flow {
            width: parent.width
            spacing: 6
            Repeater {
                model: policy.choices
                delegate: SettingsChoice {
                    required property var modelData
                    objectName: policy.name + "_" + modelData.value
                    width: (policy.width - 6) / 2
                    text: I18n.tr.t(modelData.label)
                    current: policy.current === modelData.value
                    enabled: !tab.settings.busy || current
                    onClicked: policy.chosen(modelData.value)
                }
            }
        }
        Hint { text: policy.hint }
    }

    PlainText {
        text: I18n.tr.t("Конфиденциальность")
        color: Theme.text
        font.pixelSize: Theme.title
        font.weight: Font.DemiBold
    }
    Policy {
        name: "friendRequests"
        title: I18n.tr.t("Запросы на добавление в друзья")
        hint: I18n.tr.t("Кто может отправлять вам заявки в друзья.")
        choices: tab.settings.friendRequestChoices
        current: tab.settings.friendRequestsPolicy
        onChosen: value => tab.settings.setFriendRequestsPolicy(value)
    }
    Policy {
        name: "calls"
        title: I18n.tr.t("Кто может мне звонить")
        hint: I18n.tr.t("Звонки от остальных будут автоматически отклоняться.")
        choices: tab.settings.callChoices
        current: tab.settings.callPolicy
        onChosen: value => tab.settings.setCallPolicy(value)
    }

    Item { width: 1; height: 6 }
    PlainText {
        text: I18n.tr.t("Шифрование")
        color: Theme.text
        font.pixelSize: Theme.title
        font.weight: Font.DemiBold
    }
    Rectangle {
        objectName: "encryptionPanel"
        width: parent.width
        height: encryption.implicitHeight + 24
        radius: 8
        color: "#0f2a1a"
        border.color: "#166534"
        Column {
            id: encryption
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 4
            PlainText {
                text: I18n.tr.t("E2EE активно — DTLS/SRTP")
                color: "#4ade80"
                font.weight: Font.DemiBold
            }
            PlainText {
                width: parent.width
                wrapMode: Text.Wrap
                text: I18n.tr.t("Все голосовые потоки зашифрованы по стандарту WebRTC. Промежуточный сервер видит только метаданные сигнализации, но не содержимое звонка.")
                color: "#bbf7d0"
                font.pixelSize: Theme.small
            }
        }
    }
    // Shown switched on; nothing stands behind it yet, so it cannot be switched off.
    Rectangle {
        width: parent.width
        height: warnRow.implicitHeight + 20
        radius: 8
        color: Theme.content
        border.color: Theme.border
        Column {
            id: warnRow
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.right: warnSwitch.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3
            PlainText {
                width: parent.width
                text: I18n.tr.t("Предупреждать о незащищённых соединениях")
                color: Theme.text
                font.weight: Font.DemiBold
            }
            Hint { text: I18n.tr.t("Показывать уведомление если соединение деградировало") }
        }
        Switch {
            id: warnSwitch
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            checked: true
            enabled: false
        }
    }
}
