import QtQuick
import QtQuick.Controls.Basic
import Vemra

// The sound tab of the settings: devices, the microphone test, message sounds, voice processing,
// push-to-talk, hotkeys and levels. Every change is written at once and applies mid-conversation.
Flickable {
    id: tab
    objectName: "soundSettingsTab"
    property alias model: sound
    contentHeight: column.implicitHeight + 32
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    SoundSettingsModel { id: sound; client: Client }
    // Leaving the panel stops the test and any key capture.
    Component.onDestruction: { sound.stopMicTest(); sound.cancelCapture() }

    component SectionTitle: PlainText {
        font.pixelSize: Theme.small
        font.bold: true
        font.capitalization: Font.AllUppercase
        color: Theme.muted
    }
    component Hint: PlainText {
        width: parent ? parent.width : 0
        wrapMode: Text.WordWrap
        font.pixelSize: Theme.small
        color: Theme.faint
    }
    component Panel: Rectangle {
        default property alias content: inner.data
        width: parent ? parent.width : 0
        implicitHeight: inner.implicitHeight + 24
        radius: 8
        color: Theme.raised
        border.color: Theme.border
        Column { id: inner; x: 12; y: 12; width: parent.width - 24; spacing: 10 }
    }
    component SwitchRow: Item {
        id: row
        property string title
        property string hint
        property bool checked
        signal toggled(bool on)
        width: parent ? parent.width : 0
        implicitHeight: Math.max(texts.implicitHeight, toggle.implicitHeight)
        Column {
            id: texts
            anchors { left: parent.left; right: toggle.left; rightMargin: 12; verticalCenter: parent.verticalCenter }
            spacing: 2
            PlainText { text: row.title; color: Theme.text; font.pixelSize: Theme.body }
            Hint { text: row.hint; visible: text.length > 0 }
        }
        Switch {
            id: toggle
            objectName: row.objectName + "Switch"
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            checked: row.checked
            onToggled: row.toggled(checked)
        }
    }
    component DeviceChoice: Column {
        id: choice
        property string title
        property var devices: []
        property int current: 0
        signal chosen(int index)
        width: parent ? parent.width : 0
        spacing: 6
        PlainText { text: choice.title; color: Theme.muted; font.pixelSize: Theme.small }
        ComboBox {
            objectName: choice.objectName + "Box"
            width: parent.width
            model: [I18n.tr.t("Системный по умолчанию")].concat(choice.devices.map(d => d.label))
            currentIndex: choice.current
            onActivated: index => choice.chosen(index)
        }
    }
    component KeyButton: Button {
        property bool waiting
        property string shown
        implicitWidth: Math.max(120, implicitContentWidth + 24)
        text: waiting ? I18n.tr.t("Нажмите клавишу…") : shown
        highlighted: waiting
    }

    Column {
        id: column
        x: 16; y: 16
        width: tab.width - 32
        spacing: 14

        SectionTitle { text: I18n.tr.t("Устройства") }
        DeviceChoice {
            objectName: "inputChoice"
            title: I18n.tr.t("Микрофон (вход)")
            devices: sound.inputDevices
            current: sound.inputIndex
            onChosen: index => sound.chooseInput(index)
        }
        DeviceChoice {
            objectName: "outputChoice"
            title: I18n.tr.t("Динамики / наушники (выход)")
            devices: sound.outputDevices
            current: sound.outputIndex
            onChosen: index => sound.chooseOutput(index)
        }

        Panel {
            objectName: "micTest"
            Item {
                width: parent.width
                implicitHeight: testButton.implicitHeight
                PlainText {
                    anchors { left: parent.left; verticalCenter: parent.verticalCenter }
                    text: I18n.tr.t("Проверка микрофона"); color: Theme.text; font.bold: true
                }
                Button {
                    id: testButton
                    objectName: "micTestButton"
                    anchors.right: parent.right
                    text: sound.micTestRunning ? I18n.tr.t("Остановить") : I18n.tr.t("Начать проверку")
                    onClicked: sound.micTestRunning ? sound.stopMicTest() : sound.startMicTest()
                }
            }
            Row {
                objectName: "meter"
                spacing: 3
                Repeater {
                    model: sound.meterBars
                    Rectangle {
                        required property int index
                        readonly property bool lit: sound.micTestPercent >= 0 && sound.barLit(index + 1)
                        objectName: lit ? "litBar" : "bar"
                        width: 8; height: 18; radius: 2
                        color: !lit ? Theme.hover : (sound.micTestHeard ? Theme.online : Theme.accent)
                    }
                }
            }
            PlainText {
                objectName: "micTestStatus"
                color: sound.micTestHeard ? Theme.online : Theme.muted
                font.pixelSize: Theme.small
                text: !sound.micTestRunning ? I18n.tr.t("Проверка не запущена")
                      : (sound.micTestHeard ? I18n.tr.t("Мы вас слышим!") : I18n.tr.t("Говорите…"))
                        + "  " + sound.micTestPercent + "%"
            }
            PlainText {
                objectName: "micTestError"
                visible: sound.micTestError.length > 0
                width: parent.width; wrapMode: Text.WordWrap
                color: Theme.error; font.pixelSize: Theme.small
                text: I18n.tr.t(sound.micTestError)
            }
            Hint { text: I18n.tr.t("Говорите в микрофон — увидите, насколько вас слышно, с учётом текущих настроек (эхоподавление, автоусиление).") }
        }

        SectionTitle { text: I18n.tr.t("Уведомления") }
        SwitchRow {
            objectName: "soundEnabled"
            title: I18n.tr.t("Звук сообщений")
            hint: I18n.tr.t("Звук при новом сообщении, если чат не открыт")
            checked: sound.soundEnabled
            onToggled: on => sound.setSoundEnabled(on)
        }

        SectionTitle { text: I18n.tr.t("Обработка голоса") }
        Hint { text: I18n.tr.t("Применяется мгновенно — даже прямо во время разговора") }
        SwitchRow {
            objectName: "echoCancellation"
            title: I18n.tr.t("Эхоподавление")
            hint: I18n.tr.t("Убирает эхо от динамиков попадающее обратно в микрофон")
            checked: sound.echoCancellation
            onToggled: on => sound.setEchoCancellation(on)
        }
        SwitchRow {
            objectName: "autoGainControl"
            title: I18n.tr.t("Автоусиление")
            hint: I18n.tr.t("Автоматически регулирует громкость микрофона")
            checked: sound.autoGainControl
            onToggled: on => sound.setAutoGainControl(on)
        }

        SectionTitle { text: I18n.tr.t("Разговор по клавише") }
        SwitchRow {
            objectName: "pttEnabled"
            title: I18n.tr.t("Включить push-to-talk")
            hint: I18n.tr.t("Микрофон передаёт звук, только пока вы держите клавишу. Удобно в шумных местах.")
            checked: sound.pttEnabled
            onToggled: on => sound.setPttEnabled(on)
        }
        Column {
            visible: sound.pttEnabled
            width: parent.width
            spacing: 6
            Row {
                spacing: 12
                PlainText { anchors.verticalCenter: parent.verticalCenter; text: I18n.tr.t("Клавиша"); color: Theme.text }
                KeyButton {
                    objectName: "pttKeyButton"
                    waiting: sound.capturing === "ptt"
                    shown: sound.pttKeyName
                    onClicked: sound.startCapture("ptt")
                }
            }
            Hint { text: I18n.tr.t("Работает в голосовых каналах и звонках. Пока вы печатаете в чате, клавиша не срабатывает.") }
        }

        SectionTitle { text: I18n.tr.t("Горячие клавиши") }
        Hint { text: I18n.tr.t("Срабатывают даже когда приложение свёрнуто или не в фокусе. Нажмите кнопку и введите клавишу; Esc — отмена.") }
        Repeater {
            model: sound.hotkeys
            Item {
                id: hotkeyRow
                required property var modelData
                readonly property var labels: ({
                    toggleMic: "Микрофон вкл/выкл",
                    toggleDeafen: "Звук (наушники) вкл/выкл",
                    toggleScreenShare: "Демонстрация экрана",
                    leaveVoice: "Покинуть голосовой канал"
                })
                objectName: "hotkey_" + modelData.action
                width: column.width
                implicitHeight: keyButton.implicitHeight
                PlainText {
                    anchors { left: parent.left; verticalCenter: parent.verticalCenter }
                    text: I18n.tr.t(hotkeyRow.labels[hotkeyRow.modelData.action]); color: Theme.text
                }
                Row {
                    anchors.right: parent.right
                    spacing: 6
                    KeyButton {
                        id: keyButton
                        objectName: "hotkeyButton"
                        waiting: sound.capturing === hotkeyRow.modelData.action
                        shown: hotkeyRow.modelData.code ? hotkeyRow.modelData.shown : I18n.tr.t("Не задано")
                        onClicked: sound.startCapture(hotkeyRow.modelData.action)
                    }
                    Button {
                        objectName: "hotkeyClear"
                        visible: hotkeyRow.modelData.code.length > 0
                        text: "✕"
                        ToolTip.visible: hovered
                        ToolTip.text: I18n.tr.t("Очистить")
                        onClicked: sound.clearHotkey(hotkeyRow.modelData.action)
                    }
                }
            }
        }

        SectionTitle { text: I18n.tr.t("Уровни") }
        Column {
            width: parent.width
            spacing: 4
            PlainText { text: I18n.tr.t("Громкость микрофона") + ": " + sound.micVolume + "%"; color: Theme.text }
            Slider {
                objectName: "micVolumeSlider"
                width: parent.width
                from: 0; to: 200; stepSize: 1
                value: sound.micVolume
                onMoved: sound.setMicVolume(Math.round(value))
            }
            Item {
                width: parent.width; height: marks.implicitHeight
                PlainText { id: marks; anchors.left: parent.left; text: I18n.tr.t("Тихо"); color: Theme.faint; font.pixelSize: Theme.small }
                PlainText { anchors.horizontalCenter: parent.horizontalCenter; text: I18n.tr.t("Норма"); color: Theme.faint; font.pixelSize: Theme.small }
                PlainText { anchors.right: parent.right; text: I18n.tr.t("Громко"); color: Theme.faint; font.pixelSize: Theme.small }
            }
        }
        Column {
            width: parent.width
            spacing: 4
            PlainText { text: I18n.tr.t("Порог активации голоса") + ": " + sound.voiceThreshold; color: Theme.text }
            Slider {
                objectName: "thresholdSlider"
                width: parent.width
                from: 1; to: 60; stepSize: 1
                value: sound.voiceThreshold
                onMoved: sound.setVoiceThreshold(Math.round(value))
            }
            Item {
                width: parent.width; height: marks2.implicitHeight
                PlainText { id: marks2; anchors.left: parent.left; text: I18n.tr.t("Всегда"); color: Theme.faint; font.pixelSize: Theme.small }
                PlainText { anchors.horizontalCenter: parent.horizontalCenter; text: I18n.tr.t("Нормально"); color: Theme.faint; font.pixelSize: Theme.small }
                PlainText { anchors.right: parent.right; text: I18n.tr.t("Только громко"); color: Theme.faint; font.pixelSize: Theme.small }
            }
        }
    }
}
