import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vemra

// The input at the foot of a chat view.
Item {
    id: root

    property string roomId: ""
    property bool locked: false
    property string lockNotice: ""
    property bool compact: false
    property bool canEdit: true
    readonly property string editingId: ""

    function startEdit(messageId, text) { }
    function startReply(messageId, authorName, text) { }

    implicitHeight: 48
}
