import QtQuick
import QtQuick.Controls.Basic

// The client's root view: a spinner until the session check has ended, then the sign-in view or
// the signed-in screen, following the store's current user.
Rectangle {
    id: root
    color: "#0a0a0a"

    readonly property bool ready: Client.session.ready
    readonly property bool signedIn: Client.store.signedIn

    BusyIndicator {
        objectName: "startSpinner"
        anchors.centerIn: parent
        running: !root.ready
        visible: running
    }

    Loader {
        id: screen
        anchors.fill: parent
        active: root.ready
        focus: true
        // A new view each time it shows: the sign-in view opens with empty fields and a fresh
        // captcha after every sign-out.
        sourceComponent: root.signedIn ? signedInScreen : signInScreen
    }

    Component {
        id: signInScreen
        SignInView {}
    }
    Component {
        id: signedInScreen
        SignedInView {}
    }
}
