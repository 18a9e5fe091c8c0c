#pragma once

// The rules of drawing one room's conversation, as plain functions over the store's state: which
// rows the list shows, who a message's author is shown as, how a text splits into links, mentions
// and channel references, what the typing line says, and what the user may do in the room.
//
// ChatContext holds the lookups these rules need (members by id and by name, the active server's
// channels by name, the room's messages by id, the pinned ids) and rebuilds each only when the
// slice it comes from changed, so a message arriving costs no member scan.

#include "state/app_state.h"

#include <QDate>
#include <QHash>
#include <QPointF>
#include <QSet>
#include <QSizeF>
#include <optional>
#include <vector>

namespace vemra::client::chat {

// --- Rows of the list.

struct ChatRow {
    enum class Kind { Day, Message };
    Kind kind = Kind::Message;
    MessagePtr message; // Message rows
    QDate day; // the local calendar day of the message (Day rows: the day they announce)
    bool groupStart = false;
    bool groupEnd = false;

    // Stable identity of the row across rebuilds: the message id, or the day.
    QString key() const;
    bool operator==(const ChatRow&) const = default;
};

// The local calendar day of a timestamp in milliseconds.
QDate localDay(qint64 timestampMs);

// The room's messages, in list order, as rows: a day row before the first message of each local
// day; a message starts a group when the previous one has another author and ends it when the
// next one has another author (days and time gaps split nothing).
std::vector<ChatRow> buildRows(const std::vector<MessagePtr>& messages);

// --- Media addresses and text tokens.

struct MediaAddress {
    QString url;
    bool video = false;
    bool animated = false; // a GIF: shown as a moving picture
};
// A whole text (trimmed) that is one http(s) address of an image or video file, else nothing.
std::optional<MediaAddress> mediaAddress(const QString& text);

struct TextToken {
    enum class Kind { Text, Link, MediaLink, Mention, Channel };
    Kind kind = Kind::Text;
    QString text; // as it stands in the message ("@Name", "#general")
    QString target; // Link/MediaLink: the address; Mention: the member id; Channel: the channel id
    bool active = false; // a mention or channel reference that resolves to a button

    bool operator==(const TextToken&) const = default;
};

// --- Who the user sees.

struct DisplayIdentity {
    QString name;
    QString color; // empty: the default text colour
    QString roleName; // the member's first role, empty when none
    QString roleColor;
    bool member = false;
};

struct TypingLine {
    struct Typist {
        QString name;
        QString color;
    };
    std::vector<Typist> typists;
    QString suffix; // "печатает..." or "печатают..." (a phrase key), empty with nobody typing
};

struct ReplyPreview {
    bool found = false; // the answered message is held
    QString name; // its author's display name, else "Ответ"
    QString text; // its text cut to 60 characters, else "…"
};

struct ChatRights {
    bool inServerRoom = false;
    bool mayPin = false;
    bool mayModerate = false;
    bool mayWrite = true;
    // The end of the user's time-out on the server (ms since the epoch), 0 when none was given.
    qint64 timeoutUntil = 0;
};

class ChatContext {
public:
    // Brings every lookup up to `state` for `roomId`; returns what changed since the last call.
    struct Changes {
        bool messages = false; // the room's message pointers
        bool members = false; // names, colours, roles
        bool channels = false;
        bool pins = false;
        bool reads = false;
        bool language = false;
        bool room = false;
        bool any() const { return messages || members || channels || pins || reads || language || room; }
    };
    Changes refresh(const AppState& state, const QString& roomId);

    const AppState& state() const { return m_state; }
    const QString& roomId() const { return m_roomId; }
    const QString& myId() const { return m_myId; }
    // A server is active and a room is open: member names, mentions and channel references apply.
    bool inServerRoom() const { return m_inServerRoom; }
    const std::vector<MessagePtr>& messages() const { return m_messages; }
    MessagePtr message(const QString& messageId) const { return m_byId.value(messageId); }
    bool isPinned(const QString& messageId) const { return m_pinnedIds.contains(messageId); }
    const MemberRecord* member(const QString& userId) const;

    DisplayIdentity identity(const QString& userId, const QString& storedName) const;
    std::vector<TextToken> tokens(const QString& text) const;
    ReplyPreview reply(const QString& messageId) const;
    TypingLine typing(qint64 now) const;
    ChatRights rights() const;
    // The room has typing entries other than the user's own (whatever their age).
    bool hasTypingEntries() const;

private:
    AppState m_state;
    QString m_roomId;
    QString m_myId;
    bool m_inServerRoom = false;
    List<MemberRecord> m_members;
    ServerPtr m_server;
    List<PinnedMessageRecord> m_pins;
    QHash<QString, int> m_memberById;
    QHash<QString, int> m_memberByFoldedName;
    QHash<QString, QString> m_channelByName;
    std::vector<MessagePtr> m_messages;
    QHash<QString, MessagePtr> m_byId;
    QSet<QString> m_pinnedIds;
    bool m_initialised = false;
};

// The message's text split left to right into plain runs, addresses, mentions and channel
// references, none of them resolved (ChatContext::tokens resolves them against the active server).
std::vector<TextToken> tokenize(const QString& text);

// Tokens as the rich text a Text item draws: spaces and line breaks kept, links and buttons as
// anchors ("url:", "media:", "user:", "channel:" followed by the target), emoji in the emoji font.
QString tokensToHtml(const std::vector<TextToken>& tokens);
// Whether the tokens need rich text: anything but plain text, or an emoji.
bool hasMarkup(const std::vector<TextToken>& tokens);

// --- The message menu.

// Where the message menu opens, in window coordinates: at the pointer, above it when it would come
// closer than `margin` to the window's lower edge, and in every case at least `margin` inside the
// window on all sides (the top and left edges win when the window is smaller than the menu).
QPointF menuPosition(QPointF pointer, QSizeF menu, QSizeF window, qreal margin = 8);

} // namespace vemra::client::chat
