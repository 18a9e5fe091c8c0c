import QtQuick
import QtQuick.Controls.Basic
import Vemra

// The compact layout's tab bar: channels, friends, notifications and profile, each with its icon,
// its label and its badge; the current one highlighted.
Rectangle {
    id: bar
    objectName: "compactTabBar"

    property string current: "channels"
    property var badges: ({})

    signal chosen(string tab)

    implicitHeight: 58
    color: Theme.rail

    Rectangle {
        width: parent.width
        height: 1
        color: Theme.border
    }

    Row {
        anchors.fill: parent
        Repeater {
            model: [
                { key: "channels", label: "Каналы", icon: "hash" },
                { key: "friends", label: "Друзья", icon: "friends" },
                { key: "notifications", label: "Уведомления", icon: "bell" },
                { key: "profile", label: "Профиль", icon: "user" }
            ]
            delegate: AbstractButton {
                id: tabButton
                required property var modelData
                readonly property bool selected: bar.current === modelData.key
                objectName: "compactTab_" + modelData.key
                width: bar.width / 4
                height: bar.height
                text: I18n.tr.t(modelData.label)
                Accessible.name: text
                Accessible.role: Accessible.PageTab
                onClicked: bar.chosen(modelData.key)
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                background: Rectangle {
                    color: tabButton.visualFocus ? Theme.hover : "transparent"
                }
                contentItem: Item {
                    Column {
                        anchors.centerIn: parent
                        spacing: 3
                        Icon {
                            anchors.horizontalCenter: parent.horizontalCenter
                            name: tabButton.modelData.icon
                            size: 22
                            color: tabButton.selected ? Theme.accentSoft : Theme.muted
                        }
                        PlainText {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: tabButton.text
                            color: tabButton.selected ? Theme.text : Theme.muted
                            font.pixelSize: 11
                            font.weight: tabButton.selected ? Font.DemiBold : Font.Normal
                        }
                    }
                    CountBadge {
                        objectName: "tabBadge_" + tabButton.modelData.key
                        x: parent.width / 2 + 4
                        y: 4
                        text: bar.badges[tabButton.modelData.key] || ""
                    }
                }
            }
        }
    }
}
