/*
 * Turns gateway arrivals, view requests and server answers into changes of the one AppStore state.
 * Simple changes hand a pure transition to the store; those that also yield gateway frames go
 * through applyOutcome, which stores first and sends second. The request coroutines share one
 * shape: note the signed-in user, await the REST call, check that this object still exists and, in
 * most of them, that the user is the same, then write through the same store actions the gateway
 * uses. Sends to channels and posts try the gateway first and fall back to REST, while DMs go by
 * REST alone.
 */
#include "messages/message_actions.h"

#include <QDateTime>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QTimer>

namespace vemra::client {

namespace {

Q_LOGGING_CATEGORY(lcMessages, "vemra.messages")

// The service's own text for a toast, else the operation's fixed text: a bare status
// ("Ошибка 502") or a transport failure says nothing the user can act on.
QString serviceText(const net::ApiError& error, const QString& fallback)
{
    // An error without a status never got an HTTP answer, so its message is not the service's own
    // words.
    if (!error.status || error.message.isEmpty())
        return fallback;
    // With status 502 and the message "Ошибка 502" the two strings match and the fallback is
    // shown; any other non-empty text passes through unchanged.
    if (error.message == QStringLiteral("Ошибка ") + QString::number(*error.status))
        return fallback;
    return error.message;
}

// The messages of a history page, each read by `read` (a record, or a record with the fields it carried).
template <class Entry, class Read> std::vector<Entry> pageOf(const QJsonObject& answer, Read read)
{
    // An answer without a "messages" array reads as an empty array, so the result is an empty
    // page, not an error. Items that are not objects are dropped, which means a page can be
    // shorter than what the service sent.
    std::vector<Entry> page;
    for (const QJsonValue& item : answer.value(QLatin1String("messages")).toArray()) {
        if (item.isObject())
            page.push_back(read(item.toObject()));
    }
    return page;
}

// Full records, for older pages that are put in front of what the room holds.
std::vector<MessageRecord> pageRecords(const QJsonObject& answer, const QString& me, const QString& roomId)
{
    return pageOf<MessageRecord>(answer, [&](const QJsonObject& m) { return MessageRecord::fromWire(m, me, roomId); });
}

// Patches rather than plain records, for the newest page: it can overlap messages already held,
// and a patch also tells the merge which fields the answer carried.
std::vector<MessagePatch> pagePatches(const QJsonObject& answer, const QString& me, const QString& roomId)
{
    return pageOf<MessagePatch>(answer, [&](const QJsonObject& m) { return MessagePatch::fromWire(m, me, roomId); });
}

enum class RoomKind { TextChannel, ForumPost, Dm, Voice };

// Decides the road a message takes in sendMessage. The id's form settles DMs before the channel
// lookup. A channel whose type is neither "voice" nor "text" also falls through to ForumPost.
RoomKind roomKind(const AppState& state, const QString& roomId)
{
    if (isDmRoomId(roomId))
        return RoomKind::Dm;
    const ChannelLocation channel = findChannel(state, roomId);
    if (channel.channel) {
        if (channel.channel->type == QLatin1String("voice"))
            return RoomKind::Voice;
        if (channel.channel->type == QLatin1String("text"))
            return RoomKind::TextChannel;
    }
    // Not a channel of any held server: a forum post's room.
    return RoomKind::ForumPost;
}

// Whether `roomId` is a DM room with `me` as one of its two users.
bool isMyDmRoom(const QString& roomId, const QString& me)
{
    if (me.isEmpty() || !isDmRoomId(roomId))
        return false;
    // The partner is derived from the id and the id is then rebuilt from both users; only an exact
    // match counts. This turns down ids that have the DM form but belong to two other people or
    // are written in another form.
    const QString partner = dmPartnerId(roomId, me);
    return !partner.isEmpty() && dmRoomId(me, partner) == roomId;
}

} // namespace

// The clock gives wall time in milliseconds since the epoch until setClock replaces it. The
// store's wish for a partner's profile is tied to this object as context, so the connection ends
// when either side is destroyed.
MessageActions::MessageActions(AppStore* store, net::Api* api, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_api(api)
    , m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    connect(
        store, &AppStore::partnerProfileWanted, this, [this](const QString& userId) { fetchPartnerProfile(userId); });
}

// Empty when nobody is signed in. The coroutines compare this value before and after an await, so
// signing out counts as a change of user too.
QString MessageActions::currentUserId() const
{
    const AppState& state = m_store->state();
    return state.currentUser ? state.currentUser->id : QString();
}

void MessageActions::applyOutcome(Outcome outcome)
{
    // Only the state member is moved out; the frames stay in outcome and are still valid for the
    // loop below.
    m_store->apply(std::move(outcome.state));
    // Sent after the change so a frame never describes a state the store does not hold; without
    // an open connection they are dropped, and the next identification repeats the read sync.
    for (const QJsonObject& frame : outcome.frames)
        m_store->sendWsMessage(frame);
}

// --- Store actions

void MessageActions::addMessage(MessageRecord record)
{
    applyOutcome(client::addMessage(m_store->state(), std::move(record)));
}

// Takes whole records, whereas loadHistory calls the transition directly with patches; both end in
// applyOutcome because a merge can yield frames.
void MessageActions::mergeHistory(const QString& roomId, std::vector<MessageRecord> page)
{
    applyOutcome(client::mergeHistory(m_store->state(), roomId, std::move(page)));
}

// Goes through update, as do the other actions here whose transition yields a new state and no
// frames.
void MessageActions::prependMessages(const QString& roomId, std::vector<MessageRecord> page, bool hasMore)
{
    m_store->update(client::prependMessages, roomId, std::move(page), hasMore);
}

void MessageActions::setHistoryLoadedAll(const QString& roomId, bool loadedAll)
{
    m_store->update(client::setHistoryLoadedAll, roomId, loadedAll);
}

void MessageActions::editMessage(const QString& messageId, const QString& newText)
{
    m_store->update(client::editMessage, messageId, newText);
}

void MessageActions::deleteMessage(const QString& messageId)
{
    m_store->update(client::deleteMessage, messageId);
}

void MessageActions::applyReactionAdded(const ReactionEvent& event)
{
    m_store->update(client::applyReactionAdded, event);
}

void MessageActions::applyReactionRemoved(const ReactionEvent& event)
{
    m_store->update(client::applyReactionRemoved, event);
}

void MessageActions::setPinnedMessages(const QString& channelId, std::vector<PinnedMessageRecord> pins)
{
    m_store->update(client::setPinnedMessages, channelId, std::move(pins));
}

void MessageActions::pinMessage(const QString& channelId, PinnedMessageRecord pin)
{
    m_store->update(client::pinMessage, channelId, std::move(pin));
}

void MessageActions::unpinMessage(const QString& channelId, const QString& messageId)
{
    m_store->update(client::unpinMessage, channelId, messageId);
}

void MessageActions::removeRecentDm(const QString& partnerId)
{
    m_store->update(client::removeRecentDm, partnerId);
}

void MessageActions::setTypingUser(const QString& roomId, const QString& userId, std::optional<TypingEntry> entry)
{
    m_store->update(client::setTypingUser, roomId, userId, std::move(entry));
}

// The time comes from now(), so a test clock set with setClock also governs read marks.
void MessageActions::markRead(const QString& roomId)
{
    applyOutcome(client::markRead(m_store->state(), roomId, now()));
}

void MessageActions::updateRoomRead(const QString& roomId, const QString& userId, qint64 timestamp)
{
    m_store->update(client::updateRoomRead, roomId, userId, timestamp);
}

void MessageActions::toggleRoomMuted(const QString& id)
{
    m_store->update(client::toggleRoomMuted, id);
}

void MessageActions::setRoomMuted(const QString& id, bool muted)
{
    m_store->update(client::setRoomMuted, id, muted);
}

// --- Gateway arrivals

void MessageActions::receiveChatMessage(MessageRecord record)
{
    // A replayed or echoed copy of a message already held changes nothing, and must not notify
    // a second time either.
    if (findMessage(m_store->state(), record.id))
        return;
    // The record is moved into the store on the next line, while its room, author and profile
    // fields are still needed for the steps after it.
    const MessageRecord arrived = record;
    addMessage(std::move(record));

    const QString& room = arrived.channelId;
    if (!room.isEmpty()) {
        // The record is already in the store here, so a slot that reads the state finds it.
        // Clearing the typing entry follows, since the author has finished this message.
        Q_EMIT chatArrived(room, arrived.timestamp);
        setTypingUser(room, arrived.userId, std::nullopt);
    }
    const QString me = currentUserId();
    // Either sign is enough: the record's own flag, or an author id equal to the signed-in user.
    // The empty check keeps a message without an author from matching when nobody is signed in.
    const bool mine = arrived.isSelf || (!me.isEmpty() && arrived.userId == me);
    // For the user's own message the name and avatar in the record are the user's, not the
    // partner's, so the DM is touched without them. Passing them would label the conversation with
    // the wrong person.
    if (isMyDmRoom(room, me) && !arrived.userId.isEmpty()) {
        if (mine)
            m_store->touchDm(room);
        else
            m_store->touchDm(room, arrived.name, arrived.avatar, arrived.avatarFrame);
    }
    // Runs last, so the decision sees a state that already holds the message and the touched DM.
    if (!mine && !arrived.userId.isEmpty())
        deliverNotification(decideNotification(m_store->state(), arrived), m_notifier, m_cue, m_view);
}

void MessageActions::receiveTyping(
    const QString& roomId, const QString& userId, const QString& name, const QString& avatar, std::optional<qint64> at)
{
    if (roomId.isEmpty() || userId.isEmpty() || userId == currentUserId())
        return;
    // The name is set only when one was sent; otherwise the entry keeps its default.
    TypingEntry entry;
    if (!name.isEmpty())
        entry.name = name;
    entry.avatar = avatar;
    entry.at = at.value_or(now());
    // Saved before the entry is moved, because the timer identifies the entry by this time. If one
    // "Typing" carries 1000 and the next 4000, the first timer fires with 1000, finds 4000 in the
    // store and leaves the newer indicator alone.
    const qint64 stamp = entry.at;
    setTypingUser(roomId, userId, std::move(entry));
    // With this object as context, the timer does not fire after its destruction. Each arrival
    // starts its own timer and none is cancelled; the stamp makes the outdated ones harmless.
    QTimer::singleShot(typingLifetimeMs, this,
        [this, roomId, userId, stamp] { m_store->update(client::expireTypingUser, roomId, userId, stamp); });
}

void MessageActions::receiveMessageDeleted(const QString& messageId, const QString& roomId)
{
    deleteMessage(messageId);
    if (!roomId.isEmpty())
        unpinMessage(roomId, messageId);
}

// --- Read sync

QCoro::Task<void> MessageActions::syncReadsFromServer()
{
    // A guarded pointer kept in the coroutine frame becomes null when the object is destroyed,
    // which a plain `this` could not show after the await.
    QPointer<MessageActions> self(this);
    const QString user = currentUserId();
    if (user.isEmpty())
        co_return;
    const net::ApiResult result = co_await m_api->getReads();
    // The order matters: self is tested first because currentUserId reads a member, which must not
    // be touched once the object is gone.
    if (!self || !result || currentUserId() != user)
        co_return;
    m_store->update(client::applyServerReads, result.object().value(QLatin1String("reads")));
}

QCoro::Task<void> MessageActions::syncUnreadFromServer()
{
    QPointer<MessageActions> self(this);
    const QString user = currentUserId();
    if (user.isEmpty())
        co_return;
    const net::ApiResult result = co_await m_api->getUnread();
    if (!self || !result || currentUserId() != user)
        co_return;
    // The value is handed over as raw JSON; applyServerUnread does the reading.
    m_store->update(client::applyServerUnread, result.object().value(QLatin1String("unread")));
}

void MessageActions::runReadSync(const std::function<bool(const QJsonObject&)>& sendDirect)
{
    // The marks held now go out; the service's answer of the first step may land before or after.
    const std::optional<QJsonObject> reads = syncReadsFrame(m_store->state());
    // Started without being awaited, so it runs alongside the steps below. The frame was built
    // above, before any answer could raise the local marks.
    syncReadsFromServer();
    if (reads && sendDirect)
        sendDirect(*reads);
    // The user is checked when this runs, not when it is scheduled, since a sign-out can happen
    // during the delay.
    const auto askUnread = [this] {
        if (!currentUserId().isEmpty())
            syncUnreadFromServer();
    };
    // After a "SyncReads" the service needs a moment before its counts reflect the marks.
    if (reads)
        QTimer::singleShot(syncUnreadDelayMs, this, askUnread);
    else
        askUnread();
}

// --- History

QCoro::Task<void> MessageActions::loadPinned(QString channelId)
{
    // As in the other coroutines, the arguments are taken by value: the frame outlives the
    // caller's strings once it suspends, and a reference would dangle.
    QPointer<MessageActions> self(this);
    const QString user = currentUserId();
    const net::ApiResult result = co_await m_api->getPinnedMessages(channelId);
    if (!self || !result || currentUserId() != user)
        co_return;
    std::vector<PinnedMessageRecord> pins;
    for (const QJsonValue& item : result.object().value(QLatin1String("pinned")).toArray()) {
        if (item.isObject())
            pins.push_back(PinnedMessageRecord::fromWire(item.toObject()));
    }
    setPinnedMessages(channelId, std::move(pins));
}

QCoro::Task<bool> MessageActions::loadHistory(QString roomId)
{
    QPointer<MessageActions> self(this);
    const QString user = currentUserId();
    if (roomId.isEmpty())
        co_return false;
    // Not awaited, so pins and history load independently and a failed pin request does not affect
    // the result of this call. Without an active server there are no pins to ask for.
    if (!m_store->state().activeServerId.isEmpty())
        loadPinned(roomId);
    const net::MessagesQuery query; // named for the same GCC 12 reason as below
    const net::ApiResult result = co_await m_api->getMessages(roomId, query);
    // A page fetched for another account must not enter this one's cache.
    if (!self || currentUserId() != user)
        co_return false;
    if (!result)
        co_return false;
    const QJsonObject answer = result.object();
    // The flag is inverted: has_more false means that the room's history is complete, and
    // loadOlderMessages then skips the room.
    setHistoryLoadedAll(roomId, !json::flag(answer.value(QLatin1String("has_more"))));
    applyOutcome(client::mergeHistory(m_store->state(), roomId, pagePatches(answer, user, roomId)));
    co_return true;
}

QCoro::Task<MessageActions::PageResult> MessageActions::loadOlderMessages(QString roomId)
{
    QPointer<MessageActions> self(this);
    const AppState& state = m_store->state();
    // These checks and the insert into m_paging happen before the first await, so a second call
    // made while the first is waiting is turned away here.
    if (roomId.isEmpty() || m_paging.contains(roomId) || state.historyLoadedAll->value(roomId, false))
        co_return PageResult::Skipped;
    // The first match in list order is the room's front record, and its id marks where the older
    // page must end. A room with no held record has no such mark; loadHistory fills it first.
    MessagePtr cursor;
    for (const MessagePtr& m : *state.messages) {
        if (m->channelId == roomId) {
            cursor = m;
            break;
        }
    }
    if (!cursor)
        co_return PageResult::Skipped;

    const QString user = currentUserId();
    m_paging.insert(roomId);
    // A named query: GCC 12 destroys a temporary aggregate inside a co_await expression twice.
    const net::MessagesQuery query { historyPageLimit, cursor->id };
    const net::ApiResult result = co_await m_api->getMessages(roomId, query);
    if (!self)
        co_return PageResult::Failed;
    // Cleared before the user and result checks, so that every outcome with a living object frees
    // the room. Left in the set, the room could never page again.
    m_paging.remove(roomId);
    if (currentUserId() != user)
        co_return PageResult::Skipped;
    if (!result)
        co_return PageResult::Failed;
    const QJsonObject answer = result.object();
    prependMessages(roomId, pageRecords(answer, user, roomId), json::flag(answer.value(QLatin1String("has_more"))));
    co_return PageResult::Loaded;
}

// --- Sending

QCoro::Task<bool> MessageActions::sendMessage(QString roomId, QString text, QString replyTo)
{
    QPointer<MessageActions> self(this);
    const QString user = currentUserId();
    if (roomId.isEmpty() || user.isEmpty())
        co_return false;
    // Fixed before any await and used for the road, the error text and the final signal, so a
    // change in the channel list meanwhile cannot mix them.
    const RoomKind kind = roomKind(m_store->state(), roomId);
    if (kind == RoomKind::Voice)
        co_return false; // the voice session's own connection carries these

    // A false return from the gateway send is not an error; the code goes on to the REST call for
    // the same text. DMs skip this step.
    if (kind != RoomKind::Dm && m_store->sendWsMessage(frames::chatMessage(roomId, text, replyTo)))
        co_return true; // the echo adds it

    // Only a starting value so that the branches can assign to it; each of the three overwrites
    // it.
    net::ApiResult result = net::ApiResult::success({});
    if (kind == RoomKind::Dm)
        result = co_await m_api->sendDMMessage(roomId, text, replyTo);
    else if (kind == RoomKind::TextChannel)
        result = co_await m_api->sendChannelMessage(roomId, text, replyTo);
    else
        result = co_await m_api->sendForumMessage(roomId, text, replyTo);
    // False here tells only that this call did nothing more; the service may have accepted the
    // message.
    if (!self || currentUserId() != user)
        co_return false;
    if (!result) {
        const net::ApiError& error = result.error();
        // A DM failure is logged without a toast, so the caller's false is the only sign for the
        // view. A text channel shows a fixed text, and a forum post shows the service's own text
        // when it has one.
        switch (kind) {
        case RoomKind::Dm:
            qCWarning(lcMessages).noquote() << "sendDMMessage failed:" << error.message;
            break;
        case RoomKind::TextChannel:
            m_store->pushToast(
                QStringLiteral("Не удалось отправить сообщение — проверьте соединение"), QStringLiteral("error"));
            break;
        default:
            m_store->pushToast(
                serviceText(error, QStringLiteral("Не удалось отправить сообщение")), QStringLiteral("error"));
        }
        co_return false;
    }
    MessageRecord record = MessageRecord::fromWire(result.object().value(QLatin1String("message")).toObject(), user);
    // Set by hand because this user has just sent it, whatever the answer says. The room is filled
    // in likewise when the answer leaves it out, since the cache finds a room's messages by
    // channelId.
    record.isSelf = true;
    if (record.channelId.isEmpty())
        record.channelId = roomId;
    // Read before the record is moved away, for the signal below.
    const qint64 timestamp = record.timestamp;
    addMessage(std::move(record));
    if (kind == RoomKind::ForumPost)
        Q_EMIT forumReplySent(roomId, timestamp);
    co_return true;
}

QCoro::Task<bool> MessageActions::sendEdit(QString roomId, QString messageId, QString newText)
{
    QPointer<MessageActions> self(this);
    // A true result means that the frame was handed to the gateway, not that the edit was applied.
    // The store is not changed here on either road.
    if (!isDmRoomId(roomId))
        co_return m_store->sendWsMessage(frames::editMessage(messageId, newText));
    const net::ApiResult result = co_await m_api->editDMMessage(roomId, messageId, newText);
    if (!result)
        qCWarning(lcMessages).noquote() << "editDMMessage failed:" << result.error().message;
    co_return result.ok();
}

QCoro::Task<bool> MessageActions::sendDelete(QString roomId, QString messageId)
{
    QPointer<MessageActions> self(this);
    // Same split as sendEdit: the gateway for channels and posts, REST for DMs, with the held
    // message left in place.
    if (!isDmRoomId(roomId))
        co_return m_store->sendWsMessage(frames::deleteMessage(messageId));
    const net::ApiResult result = co_await m_api->deleteDMMessage(roomId, messageId);
    if (!result)
        qCWarning(lcMessages).noquote() << "deleteDMMessage failed:" << result.error().message;
    co_return result.ok();
}

// --- Reactions

QCoro::Task<bool> MessageActions::toggleReaction(QString messageId, QString emoji)
{
    QPointer<MessageActions> self(this);
    // Works out the new state without applying it, and keeps what undoReactionToggle needs to
    // reverse this one click.
    const ReactionToggle toggle = client::toggleReaction(m_store->state(), messageId, emoji);
    if (!toggle.applies)
        co_return false;
    const QString user = currentUserId();
    // Shown at once, before the request, so the click does not wait for the network.
    m_store->apply(toggle.state);
    // On a switch only the add goes out: the service replaces the earlier reaction itself.
    net::ApiResult result = net::ApiResult::success({});
    if (toggle.remove)
        result = co_await m_api->removeReaction(messageId, emoji);
    else
        result = co_await m_api->addReaction(messageId, emoji);
    // After a change of user the click is not undone, because the state now belongs to another
    // account.
    if (!self || currentUserId() != user)
        co_return false;
    if (result)
        co_return true;
    m_store->pushToast(
        serviceText(result.error(), QStringLiteral("Не удалось изменить реакцию")), QStringLiteral("error"));
    // The undo runs on the store's current state instead of restoring a saved one, so changes that
    // arrived during the request are kept.
    m_store->update(client::undoReactionToggle, toggle);
    co_return false;
}

// --- Pins

QCoro::Task<bool> MessageActions::pinFromView(QString channelId, QString messageId)
{
    QPointer<MessageActions> self(this);
    // Looked up before the request and held across it: the pin is built from this message, and one
    // that is not in the store cannot be pinned from here.
    const MessagePtr message = findMessage(m_store->state(), messageId);
    if (!message)
        co_return false;
    const net::ApiResult result = co_await m_api->pinMessage(channelId, messageId);
    if (!self)
        co_return false;
    if (!result) {
        m_store->pushToast(
            serviceText(result.error(), QStringLiteral("Не удалось изменить закрепление")), QStringLiteral("error"));
        co_return false;
    }
    pinMessage(channelId, pinFromMessage(*message, now()));
    co_return true;
}

QCoro::Task<bool> MessageActions::unpinFromView(QString channelId, QString messageId)
{
    QPointer<MessageActions> self(this);
    const net::ApiResult result = co_await m_api->unpinMessage(channelId, messageId);
    if (!self)
        co_return false;
    if (!result) {
        m_store->pushToast(
            serviceText(result.error(), QStringLiteral("Не удалось изменить закрепление")), QStringLiteral("error"));
        co_return false;
    }
    // Uses the same action as receiveMessageDeleted, and only after the service has agreed.
    unpinMessage(channelId, messageId);
    co_return true;
}

QCoro::Task<void> MessageActions::unpinAll(QString channelId)
{
    QPointer<MessageActions> self(this);
    // The list is held for the whole loop, so the iteration does not depend on what the store does
    // between awaits. A channel without an entry gives an empty list and sends no requests.
    const List<PinnedMessageRecord> pins
        = m_store->state().pinnedMessages->value(channelId, emptyList<PinnedMessageRecord>());
    // Each request waits for the one before it, and the object is checked after each, since it may
    // vanish between any two.
    for (const PinnedMessageRecord& pin : *pins) {
        co_await m_api->unpinMessage(channelId, pin.id);
        if (!self)
            co_return;
    }
    setPinnedMessages(channelId, {});
}

// --- DM partners

QCoro::Task<void> MessageActions::fetchPartnerProfile(QString partnerId)
{
    QPointer<MessageActions> self(this);
    const QString user = currentUserId();
    if (user.isEmpty() || partnerId.isEmpty())
        co_return;
    const net::ApiResult result = co_await m_api->getUser(partnerId);
    if (!self || !result || currentUserId() != user)
        co_return;
    const QJsonObject profile = result.object().value(QLatin1String("user")).toObject();
    // A missing or empty nickname becomes "Unknown", so the DM entry has some label.
    QString name = json::text(profile.value(QLatin1String("nickname")));
    if (name.isEmpty())
        name = QStringLiteral("Unknown");
    // The room id is built from the user noted at the start, which the check above has shown to be
    // still signed in.
    m_store->touchDm(dmRoomId(user, partnerId), name, json::text(profile.value(QLatin1String("avatar"))),
        json::text(profile.value(QLatin1String("avatarFrame"))));
}

} // namespace vemra::client
