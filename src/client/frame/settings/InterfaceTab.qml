import QtQuick
import QtQuick.Controls.Basic
import Vemra

// The interface tab: what the window's close button does and starting at login (both only in the
// wide layout, where there is a window to close), and the language.
Column {
    id: tab
    objectName: "interfaceTab"

    required property SettingsModel settings
    property bool wide: true

    spacing: 10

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

    Column {
        objectName: "closeSection"
        visible: tab.wide
        width: parent.width
        spacing: 10

        PlainText {
            text: I18n.tr.t("Закрытие окна")
            color: Theme.muted
            font.pixelSize: Theme.small
            font.weight: Font.DemiBold
        }
        Heading { text: I18n.tr.t("Поведение кнопки «Закрыть»") }
        Hint { text: I18n.tr.t("Что происходит при нажатии на крестик окна") }
        SettingsChoice {
            objectName: "closeToTray"
            width: parent.width
            text: I18n.tr.t("Сворачивать в трей")
            hint: I18n.tr.t("Приложение останется работать в фоне и покажет уведомление о новых сообщениях")
            current: tab.settings.closeBehavior === "tray"
            currentLabel: I18n.tr.t("Сейчас так")
            onClicked: tab.settings.setCloseBehavior("tray")
        }
        SettingsChoice {
            objectName: "closeToExit"
            width: parent.width
            text: I18n.tr.t("Выходить из приложения")
            hint: I18n.tr.t("Закрытие окна полностью завершает работу VEMRA")
            current: tab.settings.closeBehavior === "exit"
            currentLabel: I18n.tr.t("Сейчас так")
            onClicked: tab.settings.setCloseBehavior("exit")
        }
        Hint { text: I18n.tr.t("Полный выход также доступен всегда через иконку в трее → «Выход».") }

        Item { width: 1; height: 6 }
        PlainText {
            text: I18n.tr.t("Запуск при старте")
            color: Theme.muted
            font.pixelSize: Theme.small
            font.weight: Font.DemiBold
        }
        Rectangle {
            width: parent.width
            height: startRow.implicitHeight + 20
            radius: 8
            color: Theme.content
            border.color: Theme.border
            Column {
                id: startRow
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.right: autostartSwitch.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 3
                PlainText {
                    width: parent.width
                    text: I18n.tr.t("Открывать при старте Windows")
                    color: Theme.text
                    font.weight: Font.DemiBold
                }
                Hint { text: I18n.tr.t("VEMRA запустится автоматически после включения компьютера") }
            }
            Switch {
                id: autostartSwitch
                objectName: "autostartSwitch"
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                checked: tab.settings.autostart
                Accessible.name: I18n.tr.t("Открывать при старте Windows")
                onToggled: tab.settings.setAutostart(checked)
            }
        }
        Item { width: 1; height: 6 }
    }

    Heading { text: I18n.tr.k("language") }
    // The language names are shown as they are, in their own language.
    Repeater {
        model: [{ code: "ru", name: "Русский" }, { code: "en", name: "English" }]
        delegate: SettingsChoice {
            required property var modelData
            objectName: "language_" + modelData.code
            width: tab.width
            text: modelData.name
            current: tab.settings.language === modelData.code
            currentLabel: I18n.tr.t("Сейчас")
            onClicked: tab.settings.setLanguage(modelData.code)
        }
    }
}
