import QtQuick
import Vemra

// Every frame in both shapes, with a picture, without one, with a picture that fails, dimmed and
// with each status dot; rendered to a PNG by render_avatar_page.
Rectangle {
    id: page
    width: 1140
    height: 1290
    color: "#1a1a1e"

    property string photo: ""
    property var frames: AvatarStyle.frames

    Column {
        x: 16
        y: 12
        spacing: 10

        Row {
            spacing: 8
            Text { width: 90; text: "frame"; color: "#aaa"; font.pixelSize: 11 }
            Repeater {
                model: ["40 pic", "40 initials", "40 broken", "40 □ pic", "40 □ initials", "24", "24 □", "64 dim+dnd", "64 □ online", "96 offline"]
                Text { width: 88; text: modelData; color: "#aaa"; font.pixelSize: 11 }
            }
        }

        Repeater {
            model: page.frames.concat([{ id: "platinum", name: "unknown id" }])
            Row {
                spacing: 8
                required property var modelData
                height: 104
                Text {
                    width: 90
                    anchors.verticalCenter: parent.verticalCenter
                    text: (modelData.id || "(none)") + "\n" + modelData.name
                    color: "#ddd"
                    font.pixelSize: 11
                }
                component Cell: Item { width: 88; height: 104 }
                Cell { FramedAvatar { anchors.centerIn: parent; size: 40; frameId: modelData.id; picture: page.photo; name: "Алиса" } }
                Cell { FramedAvatar { anchors.centerIn: parent; size: 40; frameId: modelData.id; name: "ab cd" } }
                Cell { FramedAvatar { anchors.centerIn: parent; size: 40; frameId: modelData.id; picture: "data:image/png;base64,AAAA"; name: "Борис" } }
                Cell { FramedAvatar { anchors.centerIn: parent; size: 40; frameId: modelData.id; shape: "rounded"; picture: page.photo; name: "Server" } }
                Cell { FramedAvatar { anchors.centerIn: parent; size: 40; frameId: modelData.id; shape: "rounded"; name: "Вемра" } }
                Cell { FramedAvatar { anchors.centerIn: parent; size: 24; frameId: modelData.id; picture: page.photo; name: "x" } }
                Cell { FramedAvatar { anchors.centerIn: parent; size: 24; frameId: modelData.id; shape: "rounded"; name: "" } }
                Cell { FramedAvatar { anchors.centerIn: parent; size: 64; frameId: modelData.id; picture: page.photo; dimmed: true; showStatus: true; presence: "dnd"; name: "dim" } }
                Cell { FramedAvatar { anchors.centerIn: parent; size: 64; frameId: modelData.id; shape: "rounded"; name: "онлайн"; showStatus: true; presence: "online" } }
                Cell { FramedAvatar { anchors.centerIn: parent; size: 96; frameId: modelData.id; picture: page.photo; showStatus: true; presence: "offline"; name: "big" } }
            }
        }
    }
}
