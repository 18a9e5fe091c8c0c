import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Vemra

// The full-screen sign-in and registration view. The form object (Client.signIn) holds the mode,
// the captcha, the running submission and the error; this view holds the field texts. Every field
// takes Tab in reading order, and Enter in any field submits.
Rectangle {
    id: view
    objectName: "signInView"
    color: "#0a0a0a"

    readonly property var form: Client.signIn
    readonly property var tr: I18n.tr
    readonly property bool registering: form.registering
    readonly property bool canSubmit: !form.submitting && (!registering || nicknameField.text.trim().length > 0)

    readonly property color textColor: "#ededed"
    readonly property color mutedColor: "#9a9aa6"
    readonly property color fieldColor: "#16161c"
    readonly property color borderColor: "#2c2c36"
    readonly property color accentColor: "#6366f1"
    readonly property color errorColor: "#f87171"

    function submit() {
        if (form.submitting)
            return;
        form.submit(nicknameField.text, emailField.text, passwordField.text, captchaField.text);
    }
    function focusFirstField() {
        (registering ? nicknameField : emailField).forceActiveFocus();
    }

    Component.onCompleted: {
        form.open();
        focusFirstField();
    }
    Component.onDestruction: form.close()
    Connections {
        target: view.form
        // A failed attempt leaves a used captcha behind; its answer goes with it.
        function onCaptchaChanged() { captchaField.text = ""; }
        // A field the form refused takes the focus, so the user can mend it at once.
        function onErrorChanged() {
            const refused = { nickname: nicknameField, email: emailField, password: passwordField,
                              captcha: captchaField }[view.form.errorField];
            if (refused)
                refused.forceActiveFocus();
        }
    }

    component FieldLabel: PlainLabel {
        color: view.mutedColor
        font.pixelSize: 13
        font.weight: Font.DemiBold
    }

    component InputField: TextField {
        // The name the form uses for this field when it refuses it.
        property string fieldName
        readonly property bool refused: fieldName.length > 0 && view.form.errorField === fieldName
        cursorDelegate: Caret { }
        Layout.fillWidth: true
        color: view.textColor
        placeholderTextColor: "#5c5c68"
        selectionColor: view.accentColor
        font.pixelSize: 15
        leftPadding: 12
        rightPadding: 12
        topPadding: 10
        bottomPadding: 10
        background: Rectangle {
            radius: 8
            color: view.fieldColor
            border.width: parent.refused ? 2 : 1
            border.color: parent.refused ? view.errorColor : parent.activeFocus ? view.accentColor : view.borderColor
        }
        onAccepted: view.submit()
    }

    component ModeTab: AbstractButton {
        id: tab
        property bool current: false
        // Equal halves whatever the labels' lengths.
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        implicitHeight: 36
        activeFocusOnTab: true
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        contentItem: PlainText {
            text: tab.text
            color: tab.current ? view.textColor : view.mutedColor
            font.pixelSize: 14
            font.weight: tab.current ? Font.DemiBold : Font.Normal
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: 6
            color: tab.current ? "#23232d" : "transparent"
            border.width: tab.visualFocus ? 1 : 0
            border.color: view.accentColor
        }
    }

    component LinkButton: AbstractButton {
        id: link
        property string url
        activeFocusOnTab: true
        padding: 0
        onClicked: Qt.openUrlExternally(url)
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        contentItem: PlainText {
            text: link.text
            color: link.hovered || link.visualFocus ? "#a5b4fc" : "#818cf8"
            font.pixelSize: 12
            font.underline: true
        }
    }

    // The language switch sits apart from the form, top right.
    Row {
        id: languageSwitch
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 16
        spacing: 4
        z: 1

        Repeater {
            model: [
                { code: "ru", label: "RU", title: "Русский" },
                { code: "en", label: "EN", title: "English" }
            ]
            delegate: AbstractButton {
                id: languageButton
                required property var modelData
                readonly property bool current: I18n.language === modelData.code
                objectName: "language_" + modelData.code
                text: modelData.label
                activeFocusOnTab: true
                implicitWidth: 40
                implicitHeight: 28
                hoverEnabled: true
                ToolTip.visible: hovered || visualFocus
                ToolTip.delay: 400
                ToolTip.text: modelData.title
                onClicked: Client.setLanguage(modelData.code)
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                contentItem: PlainText {
                    text: languageButton.text
                    color: languageButton.current ? view.textColor : view.mutedColor
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    radius: 6
                    color: languageButton.current ? "#23232d" : "transparent"
                    border.width: languageButton.visualFocus || languageButton.current ? 1 : 0
                    border.color: languageButton.visualFocus ? view.accentColor : view.borderColor
                }
            }
        }
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, card.implicitHeight + 64)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: card
            width: Math.min(380, scroller.width - 32)
            anchors.horizontalCenter: parent.horizontalCenter
            y: Math.max(32, (scroller.height - implicitHeight) / 2)
            spacing: 14

            // Logo, title and tagline.
            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 64
                implicitHeight: 64
                radius: 18
                gradient: Gradient {
                    GradientStop { position: 0; color: "#818cf8" }
                    GradientStop { position: 1; color: "#4f46e5" }
                }
                PlainText {
                    anchors.centerIn: parent
                    text: "V"
                    color: "white"
                    font.pixelSize: 36
                    font.weight: Font.Black
                }
            }
            PlainText {
                Layout.alignment: Qt.AlignHCenter
                text: "VEMRA"
                color: view.textColor
                font.pixelSize: 32
                font.weight: Font.Black
                font.letterSpacing: 2
            }
            PlainText {
                Layout.fillWidth: true
                Layout.bottomMargin: 6
                text: view.tr.k("tagline")
                color: view.mutedColor
                font.pixelSize: 14
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }

            // While the service cannot be reached the form says so; it keeps asking by itself.
            Rectangle {
                objectName: "unreachableNotice"
                Layout.fillWidth: true
                visible: view.form.serviceUnreachable
                implicitHeight: unreachableText.implicitHeight + 16
                radius: 8
                color: "#2a1618"
                border.width: 1
                border.color: "#7f2d2d"
                PlainText {
                    id: unreachableText
                    anchors.fill: parent
                    anchors.margins: 8
                    text: view.tr.t("Нет соединения с сервером") + ". " + view.tr.t("Переподключение...")
                    color: "#fecaca"
                    font.pixelSize: 13
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                }
            }

            // Mode tabs.
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: tabs.implicitHeight + 8
                radius: 8
                color: view.fieldColor
                border.width: 1
                border.color: view.borderColor
                RowLayout {
                    id: tabs
                    anchors.fill: parent
                    anchors.margins: 4
                    spacing: 4
                    ModeTab {
                        objectName: "loginTab"
                        text: view.tr.k("login")
                        current: !view.registering
                        onClicked: view.form.mode = "login"
                    }
                    ModeTab {
                        objectName: "registerTab"
                        text: view.tr.k("register")
                        current: view.registering
                        onClicked: view.form.mode = "register"
                    }
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 6
                visible: view.registering
                FieldLabel { text: view.tr.k("nickname") }
                InputField {
                    id: nicknameField
                    objectName: "nicknameField"
                    fieldName: "nickname"
                    maximumLength: 20
                    placeholderText: view.tr.k("nicknamePlaceholder")
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 6
                FieldLabel { text: view.tr.k("email") }
                InputField {
                    id: emailField
                    objectName: "emailField"
                    fieldName: "email"
                    placeholderText: view.tr.k("emailPlaceholder")
                    inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 6
                FieldLabel { text: view.tr.k("password") }
                InputField {
                    id: passwordField
                    objectName: "passwordField"
                    fieldName: "password"
                    echoMode: TextInput.Password
                    placeholderText: "••••••••"
                    inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                }
            }

            PlainText {
                id: errorLine
                objectName: "errorLine"
                Layout.fillWidth: true
                visible: text.length > 0
                text: view.form.errorKey.length > 0 ? view.tr.k(view.form.errorKey) : view.tr.t(view.form.errorMessage)
                color: view.errorColor
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 6
                FieldLabel { text: view.tr.k("captcha") }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: 64
                        radius: 8
                        color: view.fieldColor
                        border.width: 1
                        border.color: view.borderColor
                        clip: true
                        Image {
                            id: captchaImage
                            objectName: "captchaImage"
                            anchors.centerIn: parent
                            height: 64
                            sourceSize.height: 64
                            fillMode: Image.PreserveAspectFit
                            source: view.form.captchaImage
                            cache: false
                        }
                    }
                    Button {
                        id: refreshButton
                        objectName: "captchaRefresh"
                        implicitWidth: 44
                        implicitHeight: 44
                        enabled: !view.form.submitting
                        activeFocusOnTab: true
                        hoverEnabled: true
                        ToolTip.visible: hovered || visualFocus
                        ToolTip.delay: 400
                        ToolTip.text: view.tr.k("captchaRefresh")
                        Accessible.name: view.tr.k("captchaRefresh")
                        onClicked: view.form.refreshCaptcha()
                        Keys.onReturnPressed: clicked()
                        Keys.onEnterPressed: clicked()
                        contentItem: PlainText {
                            text: "\u21BB"
                            color: refreshButton.enabled ? view.textColor : view.mutedColor
                            font.pixelSize: 22
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                        background: Rectangle {
                            radius: 8
                            color: refreshButton.down ? "#2c2c36" : view.fieldColor
                            border.width: 1
                            border.color: refreshButton.visualFocus ? view.accentColor : view.borderColor
                        }
                    }
                }
                InputField {
                    id: captchaField
                    objectName: "captchaField"
                    fieldName: "captcha"
                    maximumLength: 5
                    placeholderText: view.tr.k("captchaPlaceholder")
                    // Shown in capitals and spaced out; sent exactly as typed.
                    font.capitalization: text.length > 0 ? Font.AllUppercase : Font.MixedCase
                    font.letterSpacing: text.length > 0 ? 6 : 0
                    inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase | Qt.ImhSensitiveData
                }
            }

            Button {
                id: submitButton
                objectName: "submitButton"
                Layout.fillWidth: true
                Layout.topMargin: 4
                implicitHeight: 44
                enabled: view.canSubmit
                activeFocusOnTab: true
                text: view.registering ? view.tr.k("createAccount") : view.tr.k("signIn")
                onClicked: view.submit()
                Keys.onReturnPressed: view.submit()
                Keys.onEnterPressed: view.submit()
                contentItem: Item {
                    implicitHeight: 24
                    PlainText {
                        anchors.centerIn: parent
                        visible: !view.form.submitting
                        text: submitButton.text
                        color: submitButton.enabled ? "white" : "#c7c7d1"
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                    }
                    BusyIndicator {
                        anchors.centerIn: parent
                        width: 24
                        height: 24
                        running: view.form.submitting
                        visible: running
                    }
                }
                background: Rectangle {
                    radius: 8
                    color: !submitButton.enabled ? "#3b3b66" : submitButton.down ? "#4f46e5" : view.accentColor
                    border.width: submitButton.visualFocus ? 2 : 0
                    border.color: "#c7d2fe"
                }
            }

            Flow {
                Layout.fillWidth: true
                visible: view.registering
                spacing: 4
                PlainText {
                    text: view.tr.k("registerAgreePrefix")
                    color: view.mutedColor
                    font.pixelSize: 12
                }
                LinkButton {
                    objectName: "termsLink"
                    text: view.tr.k("registerAgreeTerms")
                    url: Client.websiteUrl + "/terms.html"
                }
                PlainText {
                    text: view.tr.k("registerAgreeAnd")
                    color: view.mutedColor
                    font.pixelSize: 12
                }
                Row {
                    LinkButton {
                        objectName: "privacyLink"
                        text: view.tr.k("registerAgreePrivacy")
                        url: Client.websiteUrl + "/privacy.html"
                    }
                    PlainText {
                        text: "."
                        color: view.mutedColor
                        font.pixelSize: 12
                    }
                }
            }
        }
    }
}
