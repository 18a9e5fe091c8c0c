.pragma library

// The moderation entries of the user menu and of the message menu on another person, made from
// what ModerationMenu.groups() offers. In the compact menu each group folds out from its title;
// in the full menu the time-out and ban entries stand plain and move and roles under a title.
// Keys: "timeout:<minutes>", "move:<channelId>" (empty: disconnect), "ban:<hours>", "role:<id>",
// "fold:<group>", "appearance".

function entries(groups, tr, busy, compact, open) {
    const out = []
    if (!groups)
        return out
    if (groups.appearance) {
        out.push({ key: "appearance", text: tr("Ник и цвет на сервере"), sub: tr("Оформление, видимое участникам") })
        return out
    }
    function group(name, title, items) {
        if (items.length === 0)
            return
        if (compact || name === "move" || name === "roles") {
            const folded = compact && !open[name]
            out.push({ key: "fold:" + name, text: title, fold: compact, unfolded: !folded, heading: !compact })
            if (folded)
                return
        }
        for (const item of items) {
            if (compact)
                item.indent = true
            out.push(item)
        }
    }
    const timeouts = []
    if (groups.timeout) {
        timeouts.push({ key: "timeout:10", text: tr("Тайм-аут 10 минут"), enabled: !busy })
        timeouts.push({ key: "timeout:60", text: tr("Тайм-аут 1 час"), enabled: !busy })
        timeouts.push({ key: "timeout:1440", text: tr("Тайм-аут 1 день"), enabled: !busy })
    }
    group("timeout", tr("Тайм-аут"), timeouts)
    const moves = []
    if (groups.move && groups.move.length > 0) {
        for (const channel of groups.move) {
            if (channel.channelId)
                moves.push({ key: "move:" + channel.channelId, text: channel.name, enabled: !busy, indent: true })
        }
        moves.push({ key: "move:", text: tr("Отключить от голоса"), enabled: !busy, indent: true, danger: true })
    }
    group("move", tr("Переместить в"), moves)
    const bans = []
    if (groups.ban) {
        bans.push({ key: "ban:24", text: tr("Забанить на 1 день"), enabled: !busy, danger: true })
        bans.push({ key: "ban:0", text: tr("Забанить навсегда"), enabled: !busy, danger: true })
    }
    group("ban", tr("Забанить"), bans)
    const roles = []
    for (const role of groups.roles || [])
        roles.push({ key: "role:" + role.id, text: role.name, color: role.color, check: true, checked: role.checked,
                     indent: true })
    group("roles", tr("Роли участника"), roles)
    return out
}

// Runs a moderation entry; true when the menu should close.
function run(key, menu, serverId, userId, name) {
    const colon = key.indexOf(":")
    const kind = key.substring(0, colon)
    const value = key.substring(colon + 1)
    if (kind === "timeout") {
        menu.timeout(serverId, userId, name, parseInt(value))
    } else if (kind === "ban") {
        menu.ban(serverId, userId, name, parseInt(value))
    } else if (kind === "move") {
        menu.move(serverId, userId, name, value)
    } else if (kind === "role") {
        menu.toggleRole(serverId, userId, value)
        return false
    } else {
        return false
    }
    return true
}
