import QtQuick
import QtQuick.Dialogs
import Vemra

// The file dialog behind an ImagePicker: opens when the picker asks for a file and hands back
// the choice, or an empty one when the user closes it without choosing.
FileDialog {
    id: dialog

    required property ImagePicker picker

    title: "Выберите изображение"
    fileMode: FileDialog.OpenFile
    nameFilters: picker.nameFilters
    onAccepted: picker.fileChosen(selectedFile)
    onRejected: picker.fileChosen("")

    property Connections _wants: Connections {
        target: dialog.picker
        function onFileWanted() { dialog.open() }
    }
}
