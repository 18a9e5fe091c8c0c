pragma Singleton
import QtQml

// Where any view asks for the server dialogs of the root view: creating a server, the server and
// channel settings, inviting friends, the invitations received, discovery, and the two small
// questions the menus ask (a confirmation and a one-line prompt). The root view's dialogs answer
// these signals; nothing is kept here.
//
// `accepted` callbacks: confirm(text, accepted()) and prompt(label, initial, accepted(text)); a
// cancelled question calls nothing.
QtObject {
    signal createServerRequested()
    signal serverSettingsRequested(string serverId)
    signal channelSettingsRequested(string serverId, string channelId)
    signal inviteFriendsRequested(string serverId)
    signal invitesRequested()
    signal discoveryRequested()
    signal confirmRequested(string text, var accepted)
    signal promptRequested(string label, string initial, var accepted)

    function openCreateServer() { createServerRequested() }
    function openServerSettings(serverId) { serverSettingsRequested(serverId) }
    function openChannelSettings(serverId, channelId) { channelSettingsRequested(serverId, channelId) }
    function openInviteFriends(serverId) { inviteFriendsRequested(serverId) }
    function openInvites() { invitesRequested() }
    function openDiscovery() { discoveryRequested() }
    function confirm(text, accepted) { confirmRequested(text, accepted) }
    function prompt(label, initial, accepted) { promptRequested(label, initial, accepted) }
}
