/*
 * Presents one room's conversation to a Qt view as a flat list of messages and day separators.
 * ChatContext::refresh() runs first; sync() then takes the flags it returned, builds fresh rows
 * with buildRows() and lets diff() turn them into row signals, with reset() as the fallback when
 * the order changed. A row stores little more than its message and group flags, and data() works
 * out names, ticks, pins and rich text from the context at each call. A change in those slices
 * therefore has to be announced by role through announceAll(), even when no stored row differs.
 */
#include "chat_list_model.h"

#include "i18n/time_format.h"
#include "messages/read_state.h"

#include <QDateTime>
#include <QSet>

namespace vemra::client::chat {

namespace {

// Null reactions give an empty list. User names go through identity(), so in a server room a
// member appears under the name shown there rather than the one stored with the reaction.
QVariantList reactionList(const MessageRecord& message, const ChatContext& context)
{
    QVariantList out;
    if (!message.reactions)
        return out;
    for (const ReactionEntry& entry : *message.reactions) {
        if (entry.count <= 0)
            continue;
        QStringList names;
        for (const ReactionUser& user : entry.users)
            names << context.identity(user.id, user.name).name;
        // A positive count can come without any listed users; the title then falls back to the
        // emoji instead of an empty join.
        out << QVariantMap { { QStringLiteral("emoji"), entry.emoji }, { QStringLiteral("count"), entry.count },
            { QStringLiteral("me"), entry.me },
            { QStringLiteral("title"), names.isEmpty() ? entry.emoji : names.join(QStringLiteral(", ")) } };
    }
    return out;
}

} // namespace

// The context is borrowed, not owned. data(), makeRow() and sync() dereference the pointer
// directly, so it must be non-null and outlive the model. The list is empty until the first
// sync().
ChatListModel::ChatListModel(const ChatContext* context, QObject* parent)
    : QAbstractListModel(parent)
    , m_context(context)
    , m_today([] { return QDate::currentDate(); })
{ }

int ChatListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QHash<int, QByteArray> ChatListModel::roleNames() const
{
    return {
        { KindRole, "kind" },
        { MessageIdRole, "messageId" },
        { DayLabelRole, "dayLabel" },
        { UserIdRole, "userId" },
        { AuthorNameRole, "authorName" },
        { AuthorColorRole, "authorColor" },
        { RoleNameRole, "roleName" },
        { RoleColorRole, "roleColor" },
        { AvatarRole, "avatar" },
        { AvatarFrameRole, "avatarFrame" },
        { BadgeRole, "badge" },
        { IsSelfRole, "isSelf" },
        { TextRole, "text" },
        { RichTextRole, "richText" },
        { MediaUrlRole, "mediaUrl" },
        { MediaVideoRole, "mediaVideo" },
        { MediaAnimatedRole, "mediaAnimated" },
        { ReplyToRole, "replyTo" },
        { ReplyFoundRole, "replyFound" },
        { ReplyNameRole, "replyName" },
        { ReplyTextRole, "replyText" },
        { TimeRole, "time" },
        { TimestampRole, "timestamp" },
        { TicksRole, "ticks" },
        { ReactionsRole, "reactions" },
        { PinnedRole, "pinned" },
        { GroupStartRole, "groupStart" },
        { GroupEndRole, "groupEnd" },
        { EditedRole, "edited" },
    };
}

QVariant ChatListModel::data(const QModelIndex& index, int role) const
{
    // get() relies on this check: index() returns an invalid index for a row out of range, and the
    // answer is then an invalid QVariant.
    if (!index.isValid() || index.row() < 0 || index.row() >= int(m_rows.size()))
        return {};
    const ChatRow& row = m_rows[std::size_t(index.row())].row;
    const ChatContext& context = *m_context;
    const QString& language = context.state().language;
    if (role == KindRole)
        return row.kind == ChatRow::Kind::Day ? QStringLiteral("day") : QStringLiteral("message");
    // Day rows carry no message, so they must be answered in full before the dereference below.
    // Their MessageIdRole is the "day:" key, whereas messageIdAt() returns an empty string for the
    // same row.
    if (row.kind == ChatRow::Kind::Day) {
        if (role == DayLabelRole)
            return i18n::formatDaySeparator(language, row.day, m_today());
        if (role == MessageIdRole)
            return row.key();
        return {};
    }
    const MessageRecord& m = *row.message;
    switch (role) {
    case MessageIdRole:
        return m.id;
    case UserIdRole:
        return m.userId;
    case AuthorNameRole:
        return context.identity(m.userId, m.name).name;
    case AuthorColorRole:
        return context.identity(m.userId, m.name).color;
    case RoleNameRole:
        return context.identity(m.userId, m.name).roleName;
    case RoleColorRole:
        return context.identity(m.userId, m.name).roleColor;
    case AvatarRole: {
        // A member's picture is the freshest; the message keeps the one it was sent with.
        const MemberRecord* member = context.inServerRoom() ? context.member(m.userId) : nullptr;
        return member && !member->avatar.isEmpty() ? member->avatar : m.avatar;
    }
    case AvatarFrameRole: {
        const MemberRecord* member = context.inServerRoom() ? context.member(m.userId) : nullptr;
        return member && !member->avatarFrame.isEmpty() ? member->avatarFrame : m.avatarFrame;
    }
    case BadgeRole:
        return m.badge;
    case IsSelfRole:
        return m.isSelf;
    case TextRole:
        return m.text;
    case RichTextRole: {
        // A message that is nothing but one media address is described by the media roles. Without
        // this test it would come out as a MediaLink token and get rich text as well.
        if (mediaAddress(m.text))
            return QString();
        const std::vector<TextToken> tokens = context.tokens(m.text);
        return hasMarkup(tokens) ? tokensToHtml(tokens) : QString();
    }
    case MediaUrlRole: {
        const auto media = mediaAddress(m.text);
        return media ? media->url : QString();
    }
    case MediaVideoRole: {
        const auto media = mediaAddress(m.text);
        return media && media->video;
    }
    case MediaAnimatedRole: {
        const auto media = mediaAddress(m.text);
        return media && media->animated;
    }
    case ReplyToRole:
        return m.replyTo;
    case ReplyFoundRole:
        // reply() answers an unknown id with placeholder name and text, so a message that is no
        // reply has to be caught before the call, here and in the next two roles.
        return !m.replyTo.isEmpty() && context.reply(m.replyTo).found;
    case ReplyNameRole:
        return m.replyTo.isEmpty() ? QString() : context.reply(m.replyTo).name;
    case ReplyTextRole:
        return m.replyTo.isEmpty() ? QString() : context.reply(m.replyTo).text;
    case TimeRole:
        return i18n::formatMessageTime(language, QDateTime::fromMSecsSinceEpoch(m.timestamp));
    case TimestampRole:
        return m.timestamp;
    case TicksRole:
        if (!m.isSelf)
            return QString();
        return seenByOthers(context.state(), m) ? QStringLiteral("✓✓") : QStringLiteral("✓");
    case ReactionsRole:
        return reactionList(m, context);
    case PinnedRole:
        return context.isPinned(m.id);
    case GroupStartRole:
        return row.groupStart;
    case GroupEndRole:
        return row.groupEnd;
    case EditedRole:
        return m.edited;
    default:
        return {};
    }
}

int ChatListModel::rowOf(const QString& messageId) const
{
    if (messageId.isEmpty())
        return -1;
    // Walks backwards, so rows near the end of the list are found soonest. The kind test also
    // keeps separators, whose message is null, from being dereferenced.
    for (int i = int(m_rows.size()) - 1; i >= 0; --i) {
        const ChatRow& row = m_rows[std::size_t(i)].row;
        if (row.kind == ChatRow::Kind::Message && row.message->id == messageId)
            return i;
    }
    return -1;
}

QString ChatListModel::messageIdAt(int row) const
{
    if (row < 0 || row >= int(m_rows.size()) || m_rows[std::size_t(row)].row.kind != ChatRow::Kind::Message)
        return {};
    return m_rows[std::size_t(row)].row.message->id;
}

// Evaluates data() for every role, including the rich text and the reactions, so it costs far more
// than reading one role. For a row out of range the map still has all the keys, each with an
// invalid value.
QVariantMap ChatListModel::get(int row) const
{
    QVariantMap out;
    const QHash<int, QByteArray> names = roleNames();
    const QModelIndex at = index(row);
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        out.insert(QString::fromLatin1(it.value()), data(at, it.key()));
    return out;
}

ChatListModel::Row ChatListModel::makeRow(const ChatRow& row) const
{
    // Remembers which message the reply pointed to at this moment, null when it was not held. If
    // an older page later brings that message in, the row itself is unchanged, and this field is
    // what lets diff() notice that the reply block must be redrawn.
    Row out { row, nullptr };
    if (row.kind == ChatRow::Kind::Message && !row.message->replyTo.isEmpty())
        out.replyTarget = m_context->message(row.message->replyTo);
    return out;
}

void ChatListModel::reset(std::vector<ChatRow> rows)
{
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(rows.size());
    for (const ChatRow& row : rows)
        m_rows.push_back(makeRow(row));
    endResetModel();
}

void ChatListModel::announceAll(const QList<int>& roles)
{
    // An empty list has no first or last index to put in the signal.
    if (!m_rows.empty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), roles);
}

// Removes the rows whose keys are gone, inserts the new ones where they belong and marks the rows
// whose message or flags changed. Returns false when the rows that stay changed their order (an
// older page sorted the list differently): the caller resets then.
bool ChatListModel::diff(std::vector<ChatRow> rows)
{
    QSet<QString> newKeys;
    newKeys.reserve(qsizetype(rows.size()));
    for (const ChatRow& row : rows)
        newKeys.insert(row.key());

    // Removals, from the end so indexes stay valid, one signal per contiguous run.
    int i = int(m_rows.size()) - 1;
    // With held keys a, x, y, b and x and y gone, the walk stops at y with last = 2, moves i back
    // to 1, removes rows 1 to 2 in one signal and goes on at a. The vector may change only between
    // the begin and end calls, as Qt requires.
    while (i >= 0) {
        if (newKeys.contains(m_rows[std::size_t(i)].row.key())) {
            --i;
            continue;
        }
        const int last = i;
        while (i - 1 >= 0 && !newKeys.contains(m_rows[std::size_t(i - 1)].row.key()))
            --i;
        beginRemoveRows({}, i, last);
        m_rows.erase(m_rows.begin() + i, m_rows.begin() + last + 1);
        endRemoveRows();
        --i;
    }

    QSet<QString> heldKeys;
    heldKeys.reserve(qsizetype(m_rows.size()));
    for (const Row& row : m_rows)
        heldKeys.insert(row.row.key());

    // Insertions and changes in one walk: the held rows are now a subsequence of the new rows
    // unless the order changed.
    std::size_t held = 0;
    std::size_t next = 0;
    int changedFirst = -1;
    int changedLast = -1;
    // Sends the pending run of changed rows as one signal. No roles are named, which tells the
    // view that any of them may have changed.
    auto flushChanged = [&] {
        if (changedFirst >= 0)
            Q_EMIT dataChanged(index(changedFirst), index(changedLast));
        changedFirst = changedLast = -1;
    };
    while (next < rows.size()) {
        const QString key = rows[next].key();
        if (held < m_rows.size() && m_rows[held].row.key() == key) {
            Row updated = makeRow(rows[next]);
            const Row& old = m_rows[held];
            // Group flags count as part of the row. When a new last message has the same author as
            // the one before it, the older row's groupEnd turns from true to false, so that row is
            // reported as changed and the new one is then inserted.
            if (!(updated.row == old.row) || updated.replyTarget != old.replyTarget) {
                m_rows[held] = std::move(updated);
                // Changed rows 2, 3 and 5 give two signals: at row 5, changedLast + 1 is 4, so the
                // run 2 to 3 is sent before a new one begins.
                if (changedFirst >= 0 && changedLast + 1 != int(held))
                    flushChanged();
                if (changedFirst < 0)
                    changedFirst = int(held);
                changedLast = int(held);
            }
            ++held;
            ++next;
            continue;
        }
        // Held a, b against new b, a stops here at once, because b is held but is not the next
        // held row. Signals already sent match the rows as they now stand, and the caller's reset
        // covers changes still pending.
        if (heldKeys.contains(key))
            return false; // a held row appears out of order
        flushChanged();
        std::size_t end = next;
        while (end < rows.size() && !heldKeys.contains(rows[end].key()))
            ++end;
        // The last index is inclusive: with held = 2 and three new rows the range is 2 to 4.
        // Afterwards held skips the inserted rows, so both cursors stand at the next row to
        // compare.
        beginInsertRows({}, int(held), int(held + (end - next)) - 1);
        std::vector<Row> inserted;
        inserted.reserve(end - next);
        for (std::size_t k = next; k < end; ++k)
            inserted.push_back(makeRow(rows[k]));
        m_rows.insert(m_rows.begin() + std::ptrdiff_t(held), inserted.begin(), inserted.end());
        endInsertRows();
        held += end - next;
        next = end;
    }
    flushChanged();
    return held == m_rows.size();
}

// The flags describe the difference from the previous refresh(), so a refresh whose result is not
// passed here leaves the view out of date.
void ChatListModel::sync(const ChatContext::Changes& changes)
{
    const QDate today = m_today();
    // A reset makes the view read everything again, so the other flags need no handling.
    if (changes.room) {
        m_labelledToday = today;
        reset(buildRows(m_context->messages()));
        return;
    }
    if (changes.messages) {
        std::vector<ChatRow> rows = buildRows(m_context->messages());
        // diff() receives a copy, which leaves rows intact for the reset if it returns false.
        if (!diff(rows))
            reset(std::move(rows));
    }
    QList<int> roles;
    // Member data reaches beyond the author: mentions in rich text, the name above a quoted reply
    // and the names in reaction titles all come from the member list.
    if (changes.members)
        roles << AuthorNameRole << AuthorColorRole << RoleNameRole << RoleColorRole << AvatarRole << AvatarFrameRole
              << RichTextRole << ReplyNameRole << ReactionsRole;
    if (changes.channels)
        roles << RichTextRole;
    if (changes.pins)
        roles << PinnedRole;
    if (changes.reads)
        roles << TicksRole;
    // Separator labels are worded relative to today, so they go stale at midnight without any
    // change in the store. This is noticed at the first sync() after the date changes.
    if (changes.language || today != m_labelledToday) {
        roles << DayLabelRole << TimeRole;
        m_labelledToday = today;
    }
    if (!roles.isEmpty())
        announceAll(roles);
}

} // namespace vemra::client::chat
