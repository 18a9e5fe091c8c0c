/*
 * Turns the application state into what one room's chat shows: list rows, styled text, display
 * names, reply previews, the typing line, the user's rights and the menu position.
 * ChatContext::refresh() must run before the other context methods, since they read only the
 * lookups and the state copy it leaves behind. Text goes through three steps: tokenize() finds
 * candidates by pattern, ChatContext::tokens() resolves mentions and channels to ids, and
 * tokensToHtml() renders the result. The row and text functions outside the class keep no
 * conversation state, so their results depend on their arguments and, for days, on the local time
 * zone.
 */
#include "chat_logic.h"

#include "common/emoji_text.h"
#include "community/permissions.h"
#include "messages/messages.h"

#include <QDateTime>
#include <QRegularExpression>
#include <algorithm>

namespace vemra::client::chat {

namespace {

const QString ownerRole = QStringLiteral("owner");
// The title attribute and the text of a span are escaped alike.
QString escaped(const QString& text)
{
    // Double quotes are converted too, which lets a target stand inside the quoted href attributes
    // built below.
    return text.toHtmlEscaped();
}

} // namespace

// --- Rows

QString ChatRow::key() const
{
    // The prefix keeps a separator's key apart from a purely numeric message id, as both kinds
    // share one key space in the model's diff.
    if (kind == Kind::Day)
        return QStringLiteral("day:") + QString::number(day.toJulianDay());
    return message ? message->id : QString();
}

QDate localDay(qint64 timestampMs)
{
    return QDateTime::fromMSecsSinceEpoch(timestampMs).date();
}

// For messages by u, u and v on one day the rows are: the day, u with groupStart, u with groupEnd,
// then v with both flags. The extra 8 in the reserve is slack for separators, not a limit.
std::vector<ChatRow> buildRows(const std::vector<MessagePtr>& messages)
{
    std::vector<ChatRow> rows;
    rows.reserve(messages.size() + 8);
    QDate previousDay;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const MessagePtr& m = messages[i];
        const QDate day = localDay(m->timestamp);
        // The day is compared only with that of the preceding message. One separator per day, and
        // so unique day keys, depends on the messages arriving grouped by day.
        if (i == 0 || day != previousDay) {
            ChatRow separator;
            separator.kind = ChatRow::Kind::Day;
            separator.day = day;
            rows.push_back(separator);
            previousDay = day;
        }
        ChatRow row;
        row.message = m;
        row.day = day;
        // The test for i == 0 must come first, because i is unsigned and i - 1 would wrap around.
        row.groupStart = i == 0 || messages[i - 1]->userId != m->userId;
        row.groupEnd = i + 1 == messages.size() || messages[i + 1]->userId != m->userId;
        rows.push_back(row);
    }
    return rows;
}

// --- Media and tokens

std::optional<MediaAddress> mediaAddress(const QString& text)
{
    // The path part admits neither ? nor #, so the extension has to end the path itself. A path
    // ending in .png with ?w=200 after it matches; one where .png occurs only inside the query
    // does not. Whitespace inside the text also rules it out.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^https?://[^\s?#]+\.(gif|png|jpg|jpeg|webp|apng|mp4|webm|mov)(\?[^\s#]*)?(#\S*)?$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QString trimmed = text.trimmed();
    const QRegularExpressionMatch match = pattern.match(trimmed);
    if (!match.hasMatch())
        return std::nullopt;
    // The pattern ignores case, so the extension is lowered before the comparisons; .MP4 counts as
    // video just like .mp4.
    const QString extension = match.captured(1).toLower();
    const bool video
        = extension == QLatin1String("mp4") || extension == QLatin1String("webm") || extension == QLatin1String("mov");
    return MediaAddress { trimmed, video, extension == QLatin1String("gif") };
}

std::vector<TextToken> tokenize(const QString& text)
{
    // The address alternative comes first and runs to the next whitespace, so an @ or # inside an
    // address stays part of it. "hi @Ann, see #general" gives the text "hi ", a mention of Ann,
    // the text ", see " and the channel general. A mention takes at most 24 characters, and what
    // follows is scanned as ordinary text.
    static const QRegularExpression pattern(
        QStringLiteral(R"((https?://\S+)|@([\p{L}\p{N}_-]{1,24})|#([\p{L}\p{N}_-]+))"));
    std::vector<TextToken> tokens;
    qsizetype at = 0;
    // Empty gaps add nothing, so two adjacent matches have no empty token between them.
    auto plain = [&](qsizetype from, qsizetype to) {
        if (to > from)
            tokens.push_back(TextToken { TextToken::Kind::Text, text.mid(from, to - from), {}, false });
    };
    QRegularExpressionMatchIterator it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        plain(at, match.capturedStart());
        at = match.capturedEnd();
        TextToken token;
        token.text = match.captured(0);
        // Each alternative captures at least one character, so a non-empty group tells which one
        // matched. Links are active at once, as they need no lookup; mentions and channels keep
        // the bare name as target until ChatContext::tokens() resolves them.
        if (match.capturedLength(1) > 0) {
            token.target = match.captured(1);
            token.kind = mediaAddress(token.target) ? TextToken::Kind::MediaLink : TextToken::Kind::Link;
            token.active = true;
        } else if (match.capturedLength(2) > 0) {
            token.kind = TextToken::Kind::Mention;
            token.target = match.captured(2);
        } else {
            token.kind = TextToken::Kind::Channel;
            token.target = match.captured(3);
        }
        tokens.push_back(token);
    }
    // Adds what follows the last match. Text without any match becomes a single token, and empty
    // text gives none.
    plain(at, text.size());
    return tokens;
}

QString tokensToHtml(const std::vector<TextToken>& tokens)
{
    QString html = QStringLiteral("<span style=\"white-space: pre-wrap\">");
    for (const TextToken& token : tokens) {
        QString piece;
        switch (token.kind) {
        case TextToken::Kind::Text:
            piece = emojiHtml(token.text);
            break;
        case TextToken::Kind::Link:
        case TextToken::Kind::MediaLink:
            // The arguments go in through one arg() call, which replaces the markers in a single
            // pass. With chained calls, a %3 inside an address would be taken for a marker.
            piece = QStringLiteral("<a href=\"%1%2\" style=\"color:#818cf8; text-decoration:underline\">%3</a>")
                        .arg(token.kind == TextToken::Kind::Link ? QStringLiteral("url:") : QStringLiteral("media:"),
                            escaped(token.target), escaped(token.text));
            break;
        case TextToken::Kind::Mention:
            // Only a resolved mention becomes an anchor, and its target is then a member id. An
            // unresolved one is coloured but cannot be clicked.
            piece = token.active
                ? QStringLiteral("<a href=\"user:%1\" style=\"color:#e0e7ff; background-color:#4338ca; "
                                 "text-decoration:none\">%2</a>")
                      .arg(escaped(token.target), emojiHtml(token.text))
                : QStringLiteral("<span style=\"color:#a5b4fc\">%1</span>").arg(emojiHtml(token.text));
            break;
        case TextToken::Kind::Channel:
            piece = token.active
                ? QStringLiteral("<a href=\"channel:%1\" style=\"color:#e0e7ff; background-color:#4338ca; "
                                 "text-decoration:none\">%2</a>")
                      .arg(escaped(token.target), escaped(token.text))
                : QStringLiteral("<span style=\"color:#9a9aa6\">%1</span>").arg(escaped(token.text));
            break;
        }
        html += piece;
    }
    html += QStringLiteral("</span>");
    // Done last, over the whole string. The markup written above contains no line breaks, and
    // neither can a matched address, mention or channel name, so the tags stay intact.
    html.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return html;
}

bool hasMarkup(const std::vector<TextToken>& tokens)
{
    // An unresolved mention or channel counts as well, because tokensToHtml() still gives it a
    // colour of its own.
    for (const TextToken& token : tokens) {
        if (token.kind != TextToken::Kind::Text || containsEmoji(token.text))
            return true;
    }
    return false;
}

// --- Rights

// --- Context

ChatContext::Changes ChatContext::refresh(const AppState& state, const QString& roomId)
{
    Changes changes;
    const QString myId = state.currentUser ? state.currentUser->id : QString();
    const bool inServerRoom = !state.activeServerId.isEmpty() && !roomId.isEmpty();
    // True on the first call, for another room or user, and on entering or leaving a server room.
    // It forces the member, channel and pin lookups to be rebuilt even if their source compares
    // equal.
    changes.room = !m_initialised || roomId != m_roomId || myId != m_myId || inServerRoom != m_inServerRoom;
    m_roomId = roomId;
    m_myId = myId;
    m_inServerRoom = inServerRoom;

    const ServerPtr server = inServerRoom ? findServer(state, state.activeServerId) : nullptr;
    const List<MemberRecord> members = inServerRoom
        ? state.serverMembers->value(state.activeServerId, emptyList<MemberRecord>())
        : emptyList<MemberRecord>();
    if (changes.room || members != m_members) {
        changes.members = true;
        m_members = members;
        m_memberById.clear();
        m_memberByFoldedName.clear();
        // Both hashes store positions in m_members, so they must be rebuilt whenever that list is
        // replaced.
        for (int i = 0; i < int(members->size()); ++i) {
            const MemberRecord& member = (*members)[std::size_t(i)];
            m_memberById.insert(member.id, i);
            const QString folded = permissions::shownName(member).toCaseFolded();
            // When two members share a shown name, the earlier one keeps it. Folding makes "Ann"
            // and "ann" the same key, while channel names below are matched exactly.
            if (!folded.isEmpty() && !m_memberByFoldedName.contains(folded))
                m_memberByFoldedName.insert(folded, i);
        }
    }
    if (changes.room || server != m_server) {
        changes.channels = true;
        m_server = server;
        m_channelByName.clear();
        if (server) {
            for (const ChannelRecord& channel : *server->channels) {
                if (!m_channelByName.contains(channel.name))
                    m_channelByName.insert(channel.name, channel.id);
            }
        }
    }
    if (changes.room || state.messages != m_state.messages) {
        std::vector<MessagePtr> room = roomMessages(state, roomId);
        // The store's messages may differ while this room's list comes out equal. The flag then
        // stays false and the model has no rows to compare.
        if (room != m_messages) {
            changes.messages = true;
            m_messages = std::move(room);
            m_byId.clear();
            m_byId.reserve(qsizetype(m_messages.size()));
            for (const MessagePtr& m : m_messages)
                m_byId.insert(m->id, m);
        }
    }
    const List<PinnedMessageRecord> pins = state.pinnedMessages->value(roomId, emptyList<PinnedMessageRecord>());
    if (changes.room || pins != m_pins) {
        changes.pins = true;
        m_pins = pins;
        m_pinnedIds.clear();
        for (const PinnedMessageRecord& pin : *pins)
            m_pinnedIds.insert(pin.id);
    }
    // Compares with the state kept from the last call, so it has to come before m_state is
    // overwritten below.
    changes.reads = changes.room || state.roomReads->value(roomId) != m_state.roomReads->value(roomId);
    // Not raised on the first call, where the room flag already makes the model read everything.
    changes.language = m_initialised && state.language != m_state.language;
    m_state = state;
    m_initialised = true;
    return changes;
}

// The pointer leads into the list held by m_members, so use it at once and do not keep it past the
// next refresh().
const MemberRecord* ChatContext::member(const QString& userId) const
{
    const auto it = m_memberById.constFind(userId);
    if (it == m_memberById.constEnd())
        return nullptr;
    return &(*m_members)[std::size_t(*it)];
}

// The stored name is the starting point and remains for someone who is not a member, or outside a
// server room; the colours are then empty. A member's shown name replaces it only if it is not
// empty.
DisplayIdentity ChatContext::identity(const QString& userId, const QString& storedName) const
{
    DisplayIdentity out;
    out.name = storedName;
    if (!m_inServerRoom)
        return out;
    const MemberRecord* m = member(userId);
    if (!m)
        return out;
    out.member = true;
    const QString shown = permissions::shownName(*m);
    if (!shown.isEmpty())
        out.name = shown;
    // The role colour wins over the nick colour, and both may be empty. The grey default below
    // applies to the role label alone, not to the name.
    out.color = m->roleColor.isEmpty() ? m->nickColor : m->roleColor;
    if (!m->roles.empty()) {
        out.roleName = m->roles.front().name;
        out.roleColor = m->roles.front().color.isEmpty() ? QStringLiteral("#e4e4e7") : m->roles.front().color;
    }
    return out;
}

std::vector<TextToken> ChatContext::tokens(const QString& text) const
{
    std::vector<TextToken> out = tokenize(text);
    if (!m_inServerRoom)
        return out;
    // Only the target and the active flag change: "@ann" still reads "@ann" but now points to the
    // id of member Ann. A name without a match keeps itself as target and stays inactive.
    for (TextToken& token : out) {
        if (token.kind == TextToken::Kind::Mention) {
            const auto it = m_memberByFoldedName.constFind(token.target.toCaseFolded());
            if (it != m_memberByFoldedName.constEnd()) {
                token.active = true;
                token.target = (*m_members)[std::size_t(*it)].id;
            }
        } else if (token.kind == TextToken::Kind::Channel) {
            const auto it = m_channelByName.constFind(token.target);
            if (it != m_channelByName.constEnd()) {
                token.active = true;
                token.target = *it;
            }
        }
    }
    return out;
}

ReplyPreview ChatContext::reply(const QString& messageId) const
{
    ReplyPreview out;
    const MessagePtr answered = message(messageId);
    if (!answered) {
        out.name = QStringLiteral("Ответ");
        out.text = QStringLiteral("…");
        return out;
    }
    out.found = true;
    out.name = identity(answered->userId, answered->name).name;
    // Counts UTF-16 units, not visible characters. If the 60th unit is the first half of an emoji,
    // the cut becomes 59 and the whole emoji is dropped.
    qsizetype cut = 60;
    // Never split a surrogate pair: the half would draw as a box.
    if (answered->text.size() > cut && answered->text.at(cut - 1).isHighSurrogate())
        --cut;
    out.text = answered->text.left(cut);
    return out;
}

// The result depends on now as well as on the state, so an entry can drop out of the line with no
// refresh() in between. hasTypingEntries() ignores age and still counts such an entry.
TypingLine ChatContext::typing(qint64 now) const
{
    TypingLine line;
    const auto room = m_state.typingUsers->constFind(m_roomId);
    if (room == m_state.typingUsers->constEnd())
        return line;
    for (auto it = room->cbegin(); it != room->cend(); ++it) {
        if (it.key() == m_myId || !typingVisible(*it, now))
            continue;
        const DisplayIdentity who = identity(it.key(), it->name);
        line.typists.push_back({ who.name, who.color });
    }
    if (!line.typists.empty())
        line.suffix = line.typists.size() == 1 ? QStringLiteral("печатает...") : QStringLiteral("печатают...");
    return line;
}

bool ChatContext::hasTypingEntries() const
{
    const auto room = m_state.typingUsers->constFind(m_roomId);
    if (room == m_state.typingUsers->constEnd())
        return false;
    for (auto it = room->cbegin(); it != room->cend(); ++it) {
        if (it.key() != m_myId)
            return true;
    }
    return false;
}

ChatRights ChatContext::rights() const
{
    ChatRights out;
    // Outside a server room the defaults stand: writing is allowed, pinning and moderating are
    // not.
    if (!m_inServerRoom || !m_server)
        return out;
    out.inServerRoom = true;
    const QString role = permissions::baseRole(*m_server, m_myId);
    const QStringList& permissions = m_server->myPermissions;
    const bool moderates = role == ownerRole || permissions.contains(QLatin1String("administrator"))
        || permissions.contains(QLatin1String("manageMessages"));
    out.mayPin = moderates;
    out.mayModerate = moderates;
    QStringList ownRoleIds;
    if (const MemberRecord* me = member(m_myId)) {
        for (const MemberRole& r : me->roles)
            ownRoleIds << r.id;
        // Handed on as it is and not worked into mayWrite, so the two are reported separately.
        out.timeoutUntil = me->timeoutUntil;
    }
    const ChannelRecord* channel = m_server->findChannel(m_roomId);
    out.mayWrite
        = permissions::meetsRoleRequirement(role, permissions, ownRoleIds, channel ? channel->writeRole : QString());
    return out;
}

// In a window 600 high with a menu of 200, a margin of 8 and the pointer at 450, the lower edge
// would reach 650, past 592, so y becomes 250. The pointer's x is never flipped, only limited.
QPointF menuPosition(QPointF pointer, QSizeF menu, QSizeF window, qreal margin)
{
    qreal y = pointer.y();
    if (y + menu.height() > window.height() - margin)
        y -= menu.height();
    // The lower bound is applied last, so it wins when the menu does not fit: size 150 in a window
    // of 100 gives an upper bound of -58 and a result of 8. std::clamp would not do here, as it
    // requires the lower bound not to exceed the upper.
    const auto inside
        = [margin](qreal at, qreal size, qreal room) { return std::max(margin, std::min(at, room - size - margin)); };
    return { inside(pointer.x(), menu.width(), window.width()), inside(y, menu.height(), window.height()) };
}

} // namespace vemra::client::chat
