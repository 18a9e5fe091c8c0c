import QtQuick
import QtQuick.Controls.Basic

// A control label shown as it is (see PlainText).
Label {
    textFormat: Text.PlainText
}
