import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Vemra

// The friend page: all friends, incoming requests and adding a friend by nickname.
Item {
    id: view
    objectName: "friendsView"

    // "all", "requests" or "add".
    property string tab: "all"

    FriendsModel {
        id: people
        objectName: "friendsModel"
        actions: Client.community
        // Refreshes run only while the page is on screen.
        active: view.visible
        onAddSucceeded: addField.text = ""
    }

    component TabButton: AbstractButton {
        id: tabButton
        property string tabId
        property int count: 0
        readonly property bool current: view.tab === tabId
        objectName: "tab_" + tabId
        hoverEnabled: true
        implicitHeight: 30
        implicitWidth: tabLabel.implicitWidth + (badge.visible ? badge.width + 6 : 0) + 20
        onClicked: view.tab = tabId
        background: Rectangle {
            radius: 6
            color: tabButton.current ? Theme.selected : tabButton.hovered ? Theme.hover : "transparent"
        }
        contentItem: Item {
            PlainText {
                id: tabLabel
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                text: tabButton.text
                color: tabButton.current ? Theme.text : Theme.muted
                font.pixelSize: Theme.body
                font.weight: Font.DemiBold
            }
            Rectangle {
                id: badge
                objectName: "tabBadge_" + tabButton.tabId
                visible: tabButton.count > 0
                anchors.left: tabLabel.right
                anchors.leftMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                height: 16
                width: Math.max(16, badgeText.implicitWidth + 8)
                radius: 8
                color: Theme.badge
                PlainText {
                    id: badgeText
                    anchors.centerIn: parent
                    text: tabButton.count
                    color: "white"
                    font.pixelSize: 10
                    font.weight: Font.Bold
                }
            }
        }
    }

    component FlatButton: AbstractButton {
        id: flat
        property color fill: Theme.accent
        hoverEnabled: true
        implicitHeight: 30
        implicitWidth: flatLabel.implicitWidth + 24
        opacity: enabled ? 1 : 0.5
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        background: Rectangle {
            radius: 6
            color: flat.fill
            opacity: flat.down ? 0.7 : flat.hovered ? 0.9 : 1
            border.width: flat.visualFocus ? 2 : 0
            border.color: Theme.text
        }
        contentItem: PlainText {
            id: flatLabel
            text: flat.text
            color: "white"
            font.pixelSize: Theme.small + 1
            font.weight: Font.DemiBold
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }

    component Field: TextField {
        cursorDelegate: Caret { }
        color: Theme.text
        placeholderTextColor: Theme.faint
        selectionColor: Theme.accent
        font.pixelSize: Theme.body
        leftPadding: 10
        rightPadding: 10
        topPadding: 8
        bottomPadding: 8
        background: Rectangle {
            radius: 6
            color: Theme.raised
            border.width: 1
            border.color: parent.activeFocus ? Theme.accent : Theme.border
        }
    }

    component Heading: PlainText {
        color: Theme.muted
        font.pixelSize: Theme.small
        font.weight: Font.Bold
        font.capitalization: Font.AllUppercase
    }

    component EmptyState: Column {
        property string title
        property string hint
        spacing: 6
        PlainText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: parent.title
            color: Theme.text
            font.pixelSize: Theme.title
            font.weight: Font.Bold
        }
        PlainText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: parent.hint
            color: Theme.muted
            font.pixelSize: Theme.body
        }
    }

    // Header: title and tabs.
    Rectangle {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        height: 52
        color: "transparent"
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.border
        }
        Row {
            anchors.left: parent.left
            anchors.leftMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            PlainText {
                anchors.verticalCenter: parent.verticalCenter
                text: I18n.tr.t("Друзья")
                color: Theme.text
                font.pixelSize: 16
                font.weight: Font.Bold
                rightPadding: 8
            }
            TabButton {
                tabId: "all"
                text: I18n.tr.t("Все друзья")
            }
            TabButton {
                tabId: "requests"
                text: I18n.tr.t("Запросы")
                count: people.requestCount
            }
            TabButton {
                tabId: "add"
                text: I18n.tr.t("Добавить друга")
            }
        }
    }

    // All friends.
    Item {
        id: allPage
        objectName: "allPage"
        visible: view.tab === "all"
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20

        Field {
            id: filterField
            objectName: "friendFilter"
            visible: people.friendCount > 0
            width: parent.width
            placeholderText: I18n.tr.t("Поиск по друзьям...")
            onTextChanged: people.filter = text
        }
        Heading {
            id: allHeading
            objectName: "allHeading"
            visible: people.friendCount > 0
            anchors.top: filterField.bottom
            anchors.topMargin: 16
            text: I18n.tr.t("Все друзья") + " — " + people.friendCount
        }
        ListView {
            id: friendList
            objectName: "friendList"
            anchors.top: allHeading.bottom
            anchors.topMargin: 8
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            clip: true
            model: people.friends
            boundsBehavior: Flickable.StopAtBounds
            delegate: Rectangle {
                id: friendRow
                required property string userId
                required property string name
                required property string avatar
                required property string avatarFrame
                required property string badge
                required property string presence
                required property string statusLine
                objectName: "friendRow_" + userId
                width: ListView.view.width
                height: 60
                radius: 8
                color: rowHover.hovered || activeFocus ? Theme.hover : "transparent"
                // Tab reaches the row (Enter opens the profile), then its two buttons.
                activeFocusOnTab: true
                Keys.onReturnPressed: people.openProfile(userId)
                Keys.onEnterPressed: people.openProfile(userId)

                HoverHandler {
                    id: rowHover
                }
                TapHandler {
                    onTapped: people.openProfile(friendRow.userId)
                }
                FramedAvatar {
                    id: friendAvatar
                    anchors.left: parent.left
                    anchors.leftMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    size: 36
                    picture: friendRow.avatar
                    name: friendRow.name
                    frameId: friendRow.avatarFrame
                    showStatus: true
                    presence: friendRow.presence
                }
                Column {
                    anchors.left: friendAvatar.right
                    anchors.leftMargin: 12
                    anchors.right: rowActions.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Row {
                        spacing: 4
                        PlainText {
                            objectName: "friendName"
                            text: friendRow.name
                            color: Theme.text
                            font.pixelSize: Theme.body
                            font.weight: Font.DemiBold
                        }
                        BadgeMark {
                            anchors.verticalCenter: parent.verticalCenter
                            badge: friendRow.badge
                        }
                    }
                    PlainText {
                        objectName: "friendStatus"
                        width: parent.width
                        elide: Text.ElideRight
                        text: friendRow.statusLine
                        color: Theme.muted
                        font.pixelSize: Theme.small
                    }
                }
                Row {
                    id: rowActions
                    anchors.right: parent.right
                    anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6
                    visible: rowHover.hovered || friendRow.activeFocus || messageButton.activeFocus
                             || removeButton.activeFocus
                    FlatButton {
                        id: messageButton
                        objectName: "messageButton"
                        text: I18n.tr.t("Написать сообщение")
                        onClicked: people.openConversation(friendRow.userId)
                    }
                    FlatButton {
                        id: removeButton
                        objectName: "removeButton"
                        fill: Theme.danger
                        text: I18n.tr.t("Удалить из друзей")
                        onClicked: confirmRemove.ask(friendRow.userId, friendRow.name)
                    }
                }
            }
        }
        EmptyState {
            objectName: "noFriends"
            visible: people.friendCount === 0
            anchors.centerIn: parent
            title: I18n.tr.t("У тебя пока нет открытых чатов.")
            hint: I18n.tr.t("Добавь друга, чтобы начать переписку!")
            FlatButton {
                anchors.horizontalCenter: parent.horizontalCenter
                objectName: "goToAdd"
                text: I18n.tr.t("Добавить друга")
                onClicked: view.tab = "add"
            }
        }
        EmptyState {
            objectName: "nobodyFound"
            visible: people.friendCount > 0 && friendList.count === 0
            anchors.centerIn: parent
            title: I18n.tr.t("Никого не найдено")
            hint: I18n.tr.t("Попробуй изменить поисковой запрос.")
        }
    }

    // Incoming requests.
    Item {
        id: requestsPage
        objectName: "requestsPage"
        visible: view.tab === "requests"
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20

        Heading {
            id: requestsHeading
            objectName: "requestsHeading"
            visible: people.requestCount > 0
            text: I18n.tr.t("Входящие запросы") + " — " + people.requestCount
        }
        ListView {
            objectName: "requestList"
            anchors.top: requestsHeading.bottom
            anchors.topMargin: 8
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            clip: true
            model: people.requests
            boundsBehavior: Flickable.StopAtBounds
            delegate: Rectangle {
                id: requestRow
                required property string userId
                required property string name
                required property string avatar
                required property string avatarFrame
                required property string badge
                objectName: "requestRow_" + userId
                width: ListView.view.width
                height: 60
                radius: 8
                color: requestHover.hovered ? Theme.hover : "transparent"
                HoverHandler {
                    id: requestHover
                }
                FramedAvatar {
                    id: requestAvatar
                    anchors.left: parent.left
                    anchors.leftMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    size: 36
                    picture: requestRow.avatar
                    name: requestRow.name
                    frameId: requestRow.avatarFrame
                }
                Column {
                    anchors.left: requestAvatar.right
                    anchors.leftMargin: 12
                    anchors.right: requestActions.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Row {
                        spacing: 4
                        PlainText {
                            text: requestRow.name
                            color: Theme.text
                            font.pixelSize: Theme.body
                            font.weight: Font.DemiBold
                        }
                        BadgeMark {
                            anchors.verticalCenter: parent.verticalCenter
                            badge: requestRow.badge
                        }
                    }
                    PlainText {
                        text: I18n.tr.t("Хочет добавить тебя в друзья")
                        color: Theme.muted
                        font.pixelSize: Theme.small
                    }
                }
                Row {
                    id: requestActions
                    anchors.right: parent.right
                    anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6
                    FlatButton {
                        objectName: "acceptButton"
                        fill: Theme.success
                        text: I18n.tr.t("Принять")
                        onClicked: people.accept(requestRow.userId)
                    }
                    FlatButton {
                        objectName: "declineButton"
                        fill: Theme.danger
                        text: I18n.tr.t("Отклонить")
                        onClicked: people.decline(requestRow.userId)
                    }
                }
            }
        }
        EmptyState {
            objectName: "noRequests"
            visible: people.requestCount === 0
            anchors.centerIn: parent
            title: I18n.tr.t("Запросов пока нет")
            hint: I18n.tr.t("Тебе не отправляли новых запросов в друзья.")
        }
    }

    // Adding a friend.
    Column {
        id: addPage
        objectName: "addPage"
        visible: view.tab === "add"
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 20
        spacing: 10

        PlainText {
            text: I18n.tr.t("Добавить друга")
            color: Theme.text
            font.pixelSize: Theme.title
            font.weight: Font.Bold
        }
        PlainText {
            width: parent.width
            wrapMode: Text.WordWrap
            text: I18n.tr.t("Введи ник пользователя из базы данных VEMRA, чтобы добавить его в друзья.")
            color: Theme.muted
            font.pixelSize: Theme.body
        }
        RowLayout {
            width: parent.width
            spacing: 8
            Field {
                id: addField
                objectName: "addField"
                Layout.fillWidth: true
                placeholderText: I18n.tr.t("Ник пользователя (точное совпадение)")
                onAccepted: addButton.clicked()
            }
            FlatButton {
                id: addButton
                objectName: "addButton"
                Layout.preferredHeight: addField.height
                text: I18n.tr.t("Добавить")
                enabled: addField.text.trim().length > 0 && !people.addBusy
                onClicked: if (enabled) people.addFriend(addField.text)
            }
        }
        PlainText {
            objectName: "addOutcome"
            visible: text.length > 0
            width: parent.width
            wrapMode: Text.WordWrap
            text: people.addText
            color: people.addSuccess ? Theme.online : Theme.error
            font.pixelSize: Theme.body
        }
    }

    // Asks before a friend is removed.
    Popup {
        id: confirmRemove
        objectName: "confirmRemove"
        property string userId
        property string name
        function ask(id, friendName) {
            userId = id
            name = friendName
            open()
        }
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        modal: true
        focus: true
        padding: 20
        background: Rectangle {
            radius: 10
            color: Theme.raised
            border.color: Theme.border
        }
        contentItem: Column {
            spacing: 16
            PlainText {
                objectName: "confirmRemoveText"
                text: I18n.tr.t("Вы уверены, что хотите удалить") + " " + confirmRemove.name + "?"
                color: Theme.text
                font.pixelSize: Theme.body
            }
            Row {
                anchors.right: parent.right
                spacing: 8
                FlatButton {
                    objectName: "confirmRemoveNo"
                    fill: Theme.selected
                    text: I18n.tr.t("Отмена")
                    onClicked: confirmRemove.close()
                }
                FlatButton {
                    objectName: "confirmRemoveYes"
                    fill: Theme.danger
                    text: I18n.tr.t("Удалить")
                    onClicked: {
                        people.removeFriend(confirmRemove.userId)
                        confirmRemove.close()
                    }
                }
            }
        }
    }
}
