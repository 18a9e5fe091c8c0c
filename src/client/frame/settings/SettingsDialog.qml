import QtQuick
import QtQuick.Controls.Basic
import Vemra

// The settings screen: a panel over a dim backdrop with the tabs sound, account, interface and
// security — a column beside the content in the wide layout, a scrolling row above it in the
// narrow one. Every opening starts on the sound tab; the sound tab is listed only once its view
// is given (`soundTab`), and until then the dialog opens on the account tab. Closes by its close
// button, Escape or a click on the backdrop.
DialogLayer {
    id: dialog
    objectName: "settingsDialog"
    boxName: "settingsBox"

    // The sound tab's view, made when its tab shows.
    property Component soundTab: null
    // Below 768 pixels the tab list runs along the top.
    readonly property bool wide: width >= 768
    property string tab: "account"

    // "Проверить" on the account tab: the update prompt belongs to the root view.
    signal updateCheckRequested()

    boxWidth: wide ? 820 : width - 16
    boxHeight: Math.max(200, Math.min(640, height * 0.8) - 40)

    readonly property var tabs: {
        const list = []
        if (soundTab !== null)
            list.push({ key: "sound", label: "Звук", icon: "speaker" })
        list.push({ key: "account", label: "Аккаунт", icon: "user" })
        list.push({ key: "interface", label: "Интерфейс", icon: "monitor" })
        list.push({ key: "security", label: "Безопасность", icon: "shield" })
        return list
    }

    function open() {
        tab = tabs[0].key
        settingsModel.refillNickname()
        enlarged.visible = false
        show()
        forceActiveFocus()
    }

    SettingsModel {
        id: settingsModel
        objectName: "settingsModel"
        client: typeof Client !== "undefined" ? Client : null
    }

    Item {
        anchors.fill: parent

        PlainText {
            id: title
            text: I18n.tr.k("settings")
            color: Theme.text
            font.pixelSize: Theme.title + 4
            font.weight: Font.DemiBold
        }
        AbstractButton {
            id: closeButton
            objectName: "settingsClose"
            anchors.right: parent.right
            anchors.verticalCenter: title.verticalCenter
            width: 32
            height: 32
            hoverEnabled: true
            text: I18n.tr.t("Закрыть")
            Accessible.name: text
            onClicked: dialog.close()
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            background: Rectangle {
                radius: 6
                color: closeButton.hovered ? Theme.hover : "transparent"
                border.width: closeButton.visualFocus ? 1 : 0
                border.color: Theme.accentSoft
            }
            contentItem: Item {
                Icon { anchors.centerIn: parent; name: "close"; size: 18; color: Theme.muted }
            }
        }

        // The tab list: a column at the side, or a row on top that scrolls sideways.
        ListView {
            id: tabList
            objectName: "settingsTabs"
            x: 0
            y: title.height + 16
            width: dialog.wide ? 180 : parent.width
            height: dialog.wide ? parent.height - y : 40
            orientation: dialog.wide ? ListView.Vertical : ListView.Horizontal
            spacing: 4
            clip: true
            interactive: !dialog.wide
            boundsBehavior: Flickable.StopAtBounds
            model: dialog.tabs
            delegate: AbstractButton {
                id: tabButton
                required property var modelData
                readonly property bool current: dialog.tab === modelData.key
                objectName: "settingsTab_" + modelData.key
                width: dialog.wide ? tabList.width : implicitWidth
                height: 36
                implicitWidth: tabRow.implicitWidth + 24
                hoverEnabled: true
                text: I18n.tr.t(modelData.label)
                Accessible.name: text
                Accessible.role: Accessible.PageTab
                onClicked: dialog.tab = modelData.key
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                background: Rectangle {
                    radius: 6
                    color: tabButton.current ? Theme.selected : tabButton.hovered ? Theme.hover : "transparent"
                    border.width: tabButton.visualFocus ? 1 : 0
                    border.color: Theme.accentSoft
                }
                contentItem: Item {
                    Row {
                        id: tabRow
                        anchors.verticalCenter: parent.verticalCenter
                        x: 12
                        spacing: 8
                        Icon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: tabButton.modelData.icon
                            size: 16
                            color: tabButton.current ? Theme.text : Theme.muted
                        }
                        PlainText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: tabButton.text
                            color: tabButton.current ? Theme.text : Theme.muted
                            font.weight: tabButton.current ? Font.DemiBold : Font.Normal
                        }
                    }
                }
            }
        }

        Flickable {
            id: page
            objectName: "settingsPage"
            x: dialog.wide ? tabList.width + 20 : 0
            y: dialog.wide ? tabList.y : tabList.y + tabList.height + 12
            width: parent.width - x
            height: parent.height - y
            contentHeight: pageLoader.height
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { }

            // One tab at a time, made when it shows; switching fades the new one in.
            Loader {
                id: pageLoader
                width: page.width - 12
                sourceComponent: dialog.tab === "sound" ? dialog.soundTab
                    : dialog.tab === "interface" ? interfaceTab
                    : dialog.tab === "security" ? securityTab : accountTab
                onLoaded: {
                    page.contentY = 0
                    fade.restart()
                }
                NumberAnimation { id: fade; target: pageLoader; property: "opacity"; from: 0; to: 1; duration: 150 }
            }
        }
    }

    Component {
        id: accountTab
        AccountTab {
            settings: settingsModel
            onEnlargeRequested: enlarged.show()
            onUpdateCheckRequested: dialog.updateCheckRequested()
        }
    }
    Component {
        id: interfaceTab
        InterfaceTab {
            settings: settingsModel
            wide: dialog.wide
        }
    }
    Component {
        id: securityTab
        SecurityTab { settings: settingsModel }
    }

    // The avatar large, on a dark layer over the whole window.
    // It holds the keyboard while it shows, so Escape closes it and not the dialog.
    FocusScope {
        id: enlarged
        objectName: "enlargedAvatar"
        parent: dialog
        anchors.fill: parent
        z: 10
        visible: false
        function show() {
            visible = true
            forceActiveFocus()
        }
        function hide() {
            visible = false
            dialog.forceActiveFocus()
        }
        Keys.onEscapePressed: hide()
        Rectangle {
            anchors.fill: parent
            color: "#e6000000"
        }
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            onClicked: enlarged.hide()
        }
        Column {
            anchors.centerIn: parent
            spacing: 20
            FramedAvatar {
                anchors.horizontalCenter: parent.horizontalCenter
                size: Math.min(320, enlarged.height - 160)
                picture: Client.store.currentUser.avatar || ""
                name: Client.store.currentUser.name || ""
                frameId: Client.store.currentUser.avatarFrame || ""
            }
            Button {
                objectName: "enlargedClose"
                anchors.horizontalCenter: parent.horizontalCenter
                text: I18n.tr.t("Закрыть")
                onClicked: enlarged.hide()
            }
        }
    }
}
