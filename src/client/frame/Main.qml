import QtQuick
import QtQuick.Controls.Basic
import Vemra

// The client's root view. Until the session check has ended: a spinner alone. Then, following the
// store's current user: the sign-in view alone, or the main screen with what floats above it, in
// this order — the user card, the user menu and the report dialog, the call prompt, the settings
// screen, the update prompt, the join-by-link dialog and the toasts.
Rectangle {
    id: root
    color: "#0a0a0a"

    readonly property bool ready: Client.session.ready
    readonly property bool signedIn: Client.store.signedIn

    // The overlays' switches. The settings screen clears `settingsOpen` when it closes and its
    // update-check action sets `updatePromptOpen`; the update checks set it too.
    property bool settingsOpen: false
    property bool updatePromptOpen: false
    // An invite code handed over by the host; it waits while nobody is signed in, and the dialog
    // that shows it clears it (Client.boot.clearInviteCode()) when it closes.
    readonly property string inviteCode: Client.boot.inviteCode
    readonly property bool joinDialogWanted: root.ready && root.signedIn && root.inviteCode !== ""

    BusyIndicator {
        objectName: "startSpinner"
        anchors.centerIn: parent
        running: !root.ready
        visible: running
    }

    Loader {
        id: screen
        objectName: "screen"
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
        FocusScope {
            objectName: "signedInScreen"

            MainScreen {
                anchors.fill: parent
                focus: true
                onJoinByLinkRequested: joinDialog.open("")
            }

            // People overlays, asked for through ProfileOverlays by any view: the user card, the
            // user menu and the report dialog (the profile view itself is the main screen's).
            HoverCard {
                anchors.fill: parent
            }
            UserMenu {
                anchors.fill: parent
            }
            ReportDialog {
                anchors.fill: parent
            }

            // Call prompt: the incoming and outgoing call overlay goes here.

            // Settings screen: shown while root.settingsOpen.

            // Update prompt: shown while root.updatePromptOpen.

            // Opened from the home side list, or by an invite code the host handed over (which
            // is cleared when the dialog closes).
            JoinByLinkDialog {
                id: joinDialog
                anchors.fill: parent
                onClosed: Client.boot.clearInviteCode()
                function openWithInvite() {
                    if (root.joinDialogWanted)
                        open(root.inviteCode)
                }
                Component.onCompleted: openWithInvite()
                Connections {
                    target: root
                    // A later link while the dialog is open takes the field over.
                    function onJoinDialogWantedChanged() { joinDialog.openWithInvite() }
                    function onInviteCodeChanged() { joinDialog.openWithInvite() }
                }
            }

            // The server dialogs, asked for through ServerOverlays by the rail, the channel list
            // and the server header.
            CreateServerDialog {
                anchors.fill: parent
            }
            ServerInvitesDialog {
                anchors.fill: parent
            }
            InviteFriendsDialog {
                anchors.fill: parent
            }
            ServerDiscoveryDialog {
                anchors.fill: parent
            }
            ServerSettingsPanel {
                anchors.fill: parent
            }
            ChannelSettingsDialog {
                anchors.fill: parent
            }

            // The menus' confirmations and prompts, above every dialog that may ask one.
            QuestionDialog {
                anchors.fill: parent
            }

            ToastStack {
                anchors.fill: parent
            }
        }
    }
}
