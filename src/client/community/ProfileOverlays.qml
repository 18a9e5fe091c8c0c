pragma Singleton
import QtQml

// Where any view asks for the people overlays of the root view: the user card on hover, the user
// menu on a right click, and the report dialog. The root view's overlays answer these signals;
// nothing is kept here.
//
// `person`: { userId, name, avatar, avatarFrame, badge, serverId (may be empty), messageId (for a
// message's menu), baseRole (the person's on that server), compact (the member list's menu) }. Positions and anchors are in window coordinates / items of the same window.
QtObject {
    signal cardHoverStarted(var anchor, var person)
    signal cardHoverEnded(var anchor)
    signal userMenuRequested(var person, real x, real y)
    signal reportRequested(string targetType, string targetId, string targetName)
    signal appearanceRequested(string serverId)

    function hoverStarted(anchor, person) { cardHoverStarted(anchor, person) }
    function hoverEnded(anchor) { cardHoverEnded(anchor) }
    function openUserMenu(person, x, y) { userMenuRequested(person, x, y) }
    function openReport(targetType, targetId, targetName) { reportRequested(targetType, targetId, targetName) }
    function openAppearance(serverId) { appearanceRequested(serverId) }
}
