/*
 * Works out which moderation entries a person's menu may show and carries out the chosen ones.
 * groups() reads the store and returns a map of what the signed-in user may do to that person.
 * Time-outs, bans and moves start a ModerationActions request and pass it to runBusy(), which
 * holds m_busy and shows the success toast. The user's own nick and colour take a separate path
 * through runAppearance(), with m_savingNick and two signals. m_revision counts the store changes
 * after which earlier answers may be out of date.
 */
#include "community/moderation_menu.h"

#include "community/permissions.h"
#include "i18n/translate.h"

#include <QVariantList>
#include <algorithm>

namespace vemra::client {

ModerationMenu::ModerationMenu(QObject* parent)
    : QObject(parent)
{ }

void ModerationMenu::setActions(ModerationActions* actions)
{
    if (actions == m_actions)
        return;
    disconnect(m_watch);
    m_actions = actions;
    if (m_actions) {
        m_watch
            = connect(m_actions->store(), &AppStore::changed, this, [this](const AppState& old, const AppState& now) {
                  if (old.serverMembers != now.serverMembers || old.serverRoles != now.serverRoles
                      || old.globalVoiceStates != now.globalVoiceStates || old.servers != now.servers
                      || old.currentUser != now.currentUser || old.language != now.language) {
                      // groups() and myAppearance() return plain values that do not follow the
                      // store, so the count tells a reader to ask again. Language is in the test
                      // because tr() depends on it.
                      ++m_revision;
                      Q_EMIT revisionChanged();
                  }
              });
    }
    Q_EMIT actionsChanged();
}

void ModerationMenu::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

QString ModerationMenu::tr(const QString& russian) const
{
    return m_actions ? i18n::translatePhrase(m_actions->store()->state().language, russian) : russian;
}

QVariantMap ModerationMenu::groups(const QString& serverId, const QString& userId, const QString& personRole) const
{
    // All five keys are set before the first return, so a caller finds them in each result; false
    // or an empty list means nothing is offered.
    QVariantMap out { { QStringLiteral("timeout"), false }, { QStringLiteral("ban"), false },
        { QStringLiteral("move"), QVariantList() }, { QStringLiteral("roles"), QVariantList() },
        { QStringLiteral("appearance"), false } };
    if (!m_actions || serverId.isEmpty())
        return out;
    const AppState& state = m_actions->store()->state();
    const ServerPtr server = findServer(state, serverId);
    const QString me = state.currentUser ? state.currentUser->id : QString();
    if (!server || me.isEmpty())
        return out;
    // For oneself only the appearance entry is offered, whatever rights one has.
    if (userId == me) {
        out[QStringLiteral("appearance")] = true;
        return out;
    }
    // A role given by the caller is taken as it is. An empty one is looked up in the member list,
    // and if that gives nothing, ownerId can still mark the owner.
    QString role = personRole;
    if (role.isEmpty()) {
        for (const MemberRecord& m : *state.serverMembers->value(serverId, emptyList<MemberRecord>())) {
            if (m.id == userId)
                role = m.role;
        }
        if (role.isEmpty() && server->ownerId == userId)
            role = permissions::ownerRole;
    }
    // Nothing is offered against the owner, so this must come before the permission tests.
    if (role == permissions::ownerRole)
        return out;
    const auto may = [&](const char* key) { return permissions::hasMenuPermission(*server, me, QLatin1String(key)); };
    out[QStringLiteral("timeout")] = may("timeoutMembers");
    out[QStringLiteral("ban")] = may("banMembers");

    const auto voice = state.globalVoiceStates->constFind(userId);
    if (may("moveMembers") && voice != state.globalVoiceStates->constEnd()) {
        QVariantList channels;
        for (const ChannelRecord& channel : *server->channels) {
            if (channel.type == QLatin1String("voice") && channel.id != voice->roomId)
                channels << QVariantMap { { QStringLiteral("channelId"), channel.id },
                    { QStringLiteral("name"), channel.name } };
        }
        // With voice channels A and B and the person in A, the list holds B. With A alone it would
        // be empty, so one empty map takes its place; an empty "move" list thus still means that
        // no move is offered.
        const bool hasVoice = std::any_of(server->channels->cbegin(), server->channels->cend(),
            [](const ChannelRecord& c) { return c.type == QLatin1String("voice"); });
        if (hasVoice)
            out[QStringLiteral("move")] = channels.isEmpty() ? QVariantList { QVariantMap {} } : channels;
    }

    if (may("manageRoles")) {
        const List<RoleRecord> roles = state.serverRoles->value(serverId, emptyList<RoleRecord>());
        const List<MemberRecord> members = state.serverMembers->value(serverId, emptyList<MemberRecord>());
        // `top` stays unset when the user's own record is not in the list, and assignableRoles()
        // gets it like that. The same pass collects the person's held roles, which become the
        // `checked` marks.
        std::optional<int> top;
        QStringList held;
        for (const MemberRecord& m : *members) {
            if (m.id == me)
                top = permissions::topPosition(m, roles);
            if (m.id == userId) {
                for (const MemberRole& r : m.roles)
                    held << r.id;
            }
        }
        QVariantList assignable;
        for (const RoleRecord& role : permissions::assignableRoles(permissions::ownsServer(*server, me), top, roles))
            assignable << QVariantMap { { QStringLiteral("id"), role.id }, { QStringLiteral("name"), role.name },
                { QStringLiteral("color"), role.color.isEmpty() ? QStringLiteral("#8b8b8b") : role.color },
                { QStringLiteral("checked"), held.contains(role.id) } };
        out[QStringLiteral("roles")] = assignable;
    }
    return out;
}

// The action has already started when it is passed in, so a test of m_busy has to come before the
// action is made. The code up to the wait runs at once, so busy is set before the caller goes on.
QCoro::Task<void> ModerationMenu::runBusy(QCoro::Task<bool> action, QString success)
{
    QPointer<ModerationMenu> self(this);
    setBusy(true);
    const bool ok = co_await std::move(action);
    if (!self)
        co_return;
    setBusy(false);
    // setActions() may have cleared m_actions during the wait, hence the second test. A failed
    // request already has its toast from ModerationActions::run().
    if (ok && m_actions)
        m_actions->store()->pushToast(success, QStringLiteral("success"));
}

void ModerationMenu::timeout(const QString& serverId, const QString& userId, const QString& name, int minutes)
{
    if (m_busy || !m_actions)
        return;
    // The text is built now, in the current language, and shown only on success: "Ann" and 10 give
    // "Ann в тайм-ауте на 10 мин." in Russian.
    runBusy(m_actions->timeoutMember(serverId, userId, minutes),
        name + QLatin1Char(' ') + tr(QStringLiteral("в тайм-ауте на")) + QLatin1Char(' ') + QString::number(minutes)
            + QLatin1Char(' ') + tr(QStringLiteral("мин.")));
}

void ModerationMenu::ban(const QString& serverId, const QString& userId, const QString& name, int hours)
{
    if (m_busy || !m_actions)
        return;
    // 24 hours gives "забанен на 24 ч.", and 0 gives "забанен навсегда". No reason is passed
    // below, so none is sent.
    const QString success = hours > 0 ? name + QLatin1Char(' ') + tr(QStringLiteral("забанен на")) + QLatin1Char(' ')
            + QString::number(hours) + QLatin1Char(' ') + tr(QStringLiteral("ч."))
                                      : name + QLatin1Char(' ') + tr(QStringLiteral("забанен навсегда"));
    runBusy(m_actions->banMember(serverId, userId, hours), success);
}

void ModerationMenu::move(const QString& serverId, const QString& userId, const QString& name, const QString& channelId)
{
    if (m_busy || !m_actions)
        return;
    runBusy(m_actions->moveVoiceMember(serverId, userId, channelId),
        name + QLatin1Char(' ')
            + tr(channelId.isEmpty() ? QStringLiteral("отключён от голоса") : QStringLiteral("перемещён")));
}

void ModerationMenu::dropOnChannel(
    const QString& serverId, const QString& userId, const QString& name, const QString& channelId)
{
    // An empty channel is turned away here because moveVoiceMember() would take it as a request to
    // disconnect the member.
    if (!m_actions || channelId.isEmpty())
        return;
    const auto& voice = m_actions->store()->state().voiceConnection;
    if (voice && voice->roomId == channelId)
        return;
    runBusy(m_actions->moveVoiceMember(serverId, userId, channelId),
        name + QStringLiteral(" — ") + tr(QStringLiteral("перемещён в голосовой канал")));
}

void ModerationMenu::toggleRole(const QString& serverId, const QString& userId, const QString& roleId)
{
    if (!m_actions)
        return;
    // assignMemberRoles() takes the complete list, so the one change is made on a copy of the held
    // roles: with a and b held, toggling b sends a, and toggling c sends a, b and c.
    QStringList held;
    for (const MemberRecord& m :
        *m_actions->store()->state().serverMembers->value(serverId, emptyList<MemberRecord>())) {
        if (m.id == userId) {
            for (const MemberRole& r : m.roles)
                held << r.id;
        }
    }
    if (held.contains(roleId))
        held.removeAll(roleId);
    else
        held << roleId;
    m_actions->assignMemberRoles(serverId, userId, held);
}

QVariantMap ModerationMenu::myAppearance(const QString& serverId) const
{
    QVariantMap out;
    if (!m_actions)
        return out;
    const AppState& state = m_actions->store()->state();
    const ServerPtr server = findServer(state, serverId);
    const QString me = state.currentUser ? state.currentUser->id : QString();
    out[QStringLiteral("serverName")] = server ? server->name : QString();
    out[QStringLiteral("myName")] = state.currentUser ? state.currentUser->name : QString();
    // Without a record for the user, the nick and color keys are absent, not empty.
    for (const MemberRecord& m : *state.serverMembers->value(serverId, emptyList<MemberRecord>())) {
        if (m.id == me) {
            out[QStringLiteral("nick")] = m.serverNick;
            out[QStringLiteral("color")] = m.nickColor;
        }
    }
    return out;
}

QStringList ModerationMenu::nickColors() const
{
    return { QStringLiteral("#5865F2"), QStringLiteral("#57F287"), QStringLiteral("#FEE75C"), QStringLiteral("#F47B67"),
        QStringLiteral("#EB459E"), QStringLiteral("#ED4245"), QStringLiteral("#9B59B6"), QStringLiteral("#1ABC9C"),
        QStringLiteral("#E67E22"), QStringLiteral("#F1C40F"), QStringLiteral("#3498DB"), QStringLiteral("#95A5A6"),
        QStringLiteral("#E91E63"), QStringLiteral("#00BCD4"), QStringLiteral("#8BC34A"), QStringLiteral("#FF9800") };
}

QCoro::Task<void> ModerationMenu::runAppearance(QCoro::Task<bool> action, bool nick)
{
    QPointer<ModerationMenu> self(this);
    // Set before the wait, so a second saveNick() is dropped until this one ends. Colour saves
    // leave the flag alone and can run beside a nick save.
    if (nick)
        m_savingNick = true;
    const bool ok = co_await std::move(action);
    if (!self)
        co_return;
    if (nick)
        m_savingNick = false;
    if (ok)
        Q_EMIT appearanceSaved();
    // Sent after success and failure alike; on success appearanceSaved goes first.
    Q_EMIT appearanceEnded();
}

void ModerationMenu::saveNick(const QString& serverId, const QString& nick)
{
    if (!m_actions || m_savingNick)
        return;
    // nullopt keeps the colour out of the request, whereas an empty nick is still sent.
    runAppearance(m_actions->updateMyAppearance(serverId, std::nullopt, nick), true);
}

void ModerationMenu::saveColor(const QString& serverId, const QString& color)
{
    if (!m_actions)
        return;
    // The nick argument keeps its default, nullopt, so the nick stays as it is.
    runAppearance(m_actions->updateMyAppearance(serverId, color), false);
}

} // namespace vemra::client
