import QtQuick
import Vemra

// A strip across the top of the main screen while the realtime connection has something to tell
// (Client.connection.state): connecting, lost and being reopened, back again. It takes its own
// room, so it never covers a control.
Rectangle {
    id: bar
    objectName: "connectionBar"

    readonly property string connectionState: Client.connection.state

    visible: connectionState !== ""
    implicitHeight: visible ? 28 : 0
    color: connectionState === "offline" ? Theme.danger : connectionState === "back" ? Theme.success : Theme.info

    PlainText {
        objectName: "connectionText"
        anchors.centerIn: parent
        color: "white"
        font.pixelSize: 13
        font.weight: Font.DemiBold
        text: bar.connectionState === "connecting" ? I18n.tr.t("Подключение...")
            : bar.connectionState === "offline" ? I18n.tr.t("Нет соединения с сервером") + ". " + I18n.tr.t("Переподключение...")
            : bar.connectionState === "back" ? I18n.tr.t("Соединение восстановлено")
            : ""
    }
}
