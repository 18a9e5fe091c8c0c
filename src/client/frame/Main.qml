import QtQuick
import QtQuick.Controls.Basic
import Vemra

// The client's root view. Until the session check has ended: a spinner (with a line while the
// service does not answer). Then, following the
// store's current user: the sign-in view alone, or the main screen with what floats above it, in
// this order — the user card, the user menu and the report dialog, the call prompt, the settings
// screen, the update prompt, the join-by-link dialog and the toasts.
Rectangle {
    id: root
    color: "#0a0a0a"

    // A dialog of the signed-in screen made when first asked for: make() creates it (at once) and
    // answers it.
    component OnDemand: Loader {
        anchors.fill: parent
        active: false
        function make() {
            active = true
            return item
        }
    }

    readonly property bool ready: Client.session.ready
    readonly property bool signedIn: Client.store.signedIn

    // The overlays' switches. The settings screen clears `settingsOpen` when it closes and its
    // update-check action sets `updatePromptOpen`; the update checks set it too.
    property bool settingsOpen: false
    property bool updatePromptOpen: false

    BusyIndicator {
        id: startSpinner
        objectName: "startSpinner"
        anchors.centerIn: parent
        running: !root.ready
        visible: running
    }
    // The session check is waiting for a service that does not answer: say why the wait is long.
    PlainText {
        objectName: "startUnreachable"
        anchors.top: startSpinner.bottom
        anchors.topMargin: 16
        anchors.horizontalCenter: parent.horizontalCenter
        visible: startSpinner.running && Client.session.unreachable
        text: I18n.tr.t("Нет соединения с сервером") + ". " + I18n.tr.t("Переподключение...")
        color: "#9a9aa6"
        font.pixelSize: 14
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

            // The wide or the compact layout by the window's width, switched (and made anew) as
            // the width crosses 768 pixels. Nothing is made before the window has its width, so a
            // wide window never starts with a compact screen (which would drop the selection).
            Loader {
                id: layout
                objectName: "layoutPlace"
                anchors.fill: parent
                focus: true
                active: root.width > 0
                readonly property bool compact: root.width < 768
                sourceComponent: compact ? compactLayout : wideLayout
            }
            Component {
                id: wideLayout
                MainScreen {
                    focus: true
                    onJoinByLinkRequested: joinDialog.open("")
                }
            }
            Component {
                id: compactLayout
                CompactScreen {
                    focus: true
                    memberList: Component { MemberListPanel {} }
                    onJoinByLinkRequested: joinDialog.open("")
                }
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
            MemberAppearanceDialog {
                anchors.fill: parent
            }

            // Call prompt: the incoming and outgoing call overlay goes here.

            // Settings screen: made at the first request, kept after. `settingsOpen` follows it.
            OnDemand {
                id: settings
                sourceComponent: Component {
                    SettingsDialog {
                        soundTab: Component { SoundSettingsTab {} }
                        onVisibleChanged: root.settingsOpen = visible
                        onUpdateCheckRequested: root.updatePromptOpen = true
                    }
                }
                Connections {
                    target: FrameOverlays
                    function onSettingsRequested() { settings.make().open() }
                }
            }

            // Update prompt: shown while root.updatePromptOpen.

            // Opened from the home side list, or by an invite code the host handed over. Such a
            // code waits in Client.boot while nobody is signed in (this screen does not exist
            // then) and is cleared when the dialog closes.
            JoinByLinkDialog {
                id: joinDialog
                anchors.fill: parent
                onClosed: Client.boot.clearInviteCode()
                // Reads the code itself, never a binding derived from it that may not have
                // followed yet: clearing the code must not reopen the dialog empty.
                function openWithInvite() {
                    const code = Client.boot.inviteCode
                    if (code !== "")
                        open(code)
                }
                Component.onCompleted: openWithInvite()
                Connections {
                    target: Client.boot
                    // A later link while the dialog is open takes the field over.
                    function onInviteCodeChanged() { joinDialog.openWithInvite() }
                }
            }

            // The server dialogs, asked for through ServerOverlays by the rail, the channel list
            // and the server header, and the menus' confirmations and prompts above them. Each is
            // made by the first request (the signed-in screen opens without them) and kept; from
            // then on it answers the requests itself.
            OnDemand {
                id: createServer
                sourceComponent: Component { CreateServerDialog {} }
                Connections {
                    target: ServerOverlays
                    enabled: !createServer.active
                    function onCreateServerRequested() { createServer.make().open() }
                }
            }
            OnDemand {
                id: serverInvites
                sourceComponent: Component { ServerInvitesDialog {} }
                Connections {
                    target: ServerOverlays
                    enabled: !serverInvites.active
                    function onInvitesRequested() { serverInvites.make().open() }
                }
            }
            OnDemand {
                id: inviteFriends
                sourceComponent: Component { InviteFriendsDialog {} }
                Connections {
                    target: ServerOverlays
                    enabled: !inviteFriends.active
                    function onInviteFriendsRequested(serverId) { inviteFriends.make().open(serverId) }
                }
            }
            OnDemand {
                id: discovery
                sourceComponent: Component { ServerDiscoveryDialog {} }
                Connections {
                    target: ServerOverlays
                    enabled: !discovery.active
                    function onDiscoveryRequested() { discovery.make().open() }
                }
            }
            OnDemand {
                id: serverSettings
                sourceComponent: Component { ServerSettingsPanel {} }
                Connections {
                    target: ServerOverlays
                    enabled: !serverSettings.active
                    function onServerSettingsRequested(serverId) { serverSettings.make().open(serverId) }
                }
            }
            OnDemand {
                id: channelSettings
                sourceComponent: Component { ChannelSettingsDialog {} }
                Connections {
                    target: ServerOverlays
                    enabled: !channelSettings.active
                    function onChannelSettingsRequested(serverId, channelId) {
                        channelSettings.make().open(serverId, channelId)
                    }
                }
            }
            OnDemand {
                id: question
                sourceComponent: Component { QuestionDialog {} }
                Connections {
                    target: ServerOverlays
                    enabled: !question.active
                    function onConfirmRequested(text, accepted) { question.make().confirm(text, accepted) }
                    function onPromptRequested(label, initial, accepted) {
                        question.make().prompt(label, initial, accepted)
                    }
                }
            }

            ToastStack {
                anchors.fill: parent
            }
        }
    }
}
