import QtQuick

// Text shown as it is. Names, statuses, server names, pinned texts and every other text that comes
// from people or the service must never have markup interpreted (a tag would render, a picture tag
// would fetch an address from every viewer's client), so this is the text element of every view.
// The one view that builds its own escaped rich text (the message body) says so with textFormat.
Text {
    textFormat: Text.PlainText
}
