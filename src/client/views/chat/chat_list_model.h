#pragma once

// ChatListModel: the rows of one room — messages and day separators — for the message list.
//
// It follows a ChatContext: sync() is called after each context refresh and turns the difference
// between the rows held and the rows now into row insertions, removals and changes, so a message
// arriving, an older page arriving or one message changing never resets the list. Only a change
// of room (or of signed-in user) resets it. Everything a delegate draws is a role; roles computed
// from other slices (names, pins, read marks, language) are announced as changed together when
// their slice changes.

#include "chat_logic.h"

#include <QAbstractListModel>
#include <QDate>
#include <functional>

namespace vemra::client::chat {

class ChatListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        MessageIdRole,
        DayLabelRole,
        UserIdRole,
        AuthorNameRole,
        AuthorColorRole,
        RoleNameRole,
        RoleColorRole,
        AvatarRole,
        AvatarFrameRole,
        BadgeRole,
        IsSelfRole,
        TextRole,
        RichTextRole,
        MediaUrlRole,
        MediaVideoRole,
        MediaAnimatedRole,
        ReplyToRole,
        ReplyFoundRole,
        ReplyNameRole,
        ReplyTextRole,
        TimeRole,
        TimestampRole,
        TicksRole,
        ReactionsRole,
        PinnedRole,
        GroupStartRole,
        GroupEndRole,
        EditedRole,
    };
    Q_ENUM(Role)

    explicit ChatListModel(const ChatContext* context, QObject* parent = nullptr);

    // Brings the rows up to the context after a refresh that reported `changes`.
    void sync(const ChatContext::Changes& changes);

    // The day of "today" for separators; replaceable for tests.
    void setToday(std::function<QDate()> today) { m_today = std::move(today); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The row of a message, or -1.
    Q_INVOKABLE int rowOf(const QString& messageId) const;
    // The message id of a row, or empty for a separator or a row out of range.
    Q_INVOKABLE QString messageIdAt(int row) const;
    Q_INVOKABLE QVariantMap get(int row) const;

private:
    struct Row {
        ChatRow row;
        MessagePtr replyTarget; // what the reply block showed at the last sync
    };
    Row makeRow(const ChatRow& row) const;
    void reset(std::vector<ChatRow> rows);
    bool diff(std::vector<ChatRow> rows);
    void announceAll(const QList<int>& roles);

    const ChatContext* m_context;
    std::vector<Row> m_rows;
    std::function<QDate()> m_today;
    QDate m_labelledToday;
};

} // namespace vemra::client::chat
