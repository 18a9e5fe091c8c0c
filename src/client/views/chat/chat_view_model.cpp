/*
 * Feeds one chat view from the shared store. A store change, a new room id or a newly attached
 * store ends up in refresh(), which brings the context to the new state, syncs the row model and
 * then emits the signals whose inputs changed. Opening a room raises m_generation, which each
 * history coroutine compares after its await to drop answers meant for an earlier opening. Loaded
 * messages reach the view as store changes; the coroutines themselves settle just the failure and
 * progress flags.
 */
#include "chat_view_model.h"

#include "frame/client_root.h"
#include "i18n/time_format.h"
#include "messages/message_actions.h"
#include "state/app_store.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <limits>

namespace vemra::client::chat {

namespace {

// timeoutUntil takes part in the comparison so that a time-out that is merely extended still makes
// refresh() restart the end timer.
bool sameRights(const ChatRights& a, const ChatRights& b)
{
    return a.inServerRoom == b.inServerRoom && a.mayPin == b.mayPin && a.mayModerate == b.mayModerate
        && a.mayWrite == b.mayWrite && a.timeoutUntil == b.timeoutUntil;
}

bool sameTyping(const TypingLine& a, const TypingLine& b)
{
    if (a.suffix != b.suffix || a.typists.size() != b.typists.size())
        return false;
    // The size check above keeps b's index in range. Order counts: the same typists in another
    // order are a different line.
    for (std::size_t i = 0; i < a.typists.size(); ++i) {
        if (a.typists[i].name != b.typists[i].name || a.typists[i].color != b.typists[i].color)
            return false;
    }
    return true;
}

void writeClipboard(const QString& text)
{
    // Failing to reach a clipboard is not the user's concern; there is simply nothing to paste.
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

} // namespace

ChatViewModel::ChatViewModel(QObject* parent)
    : QObject(parent)
    , m_rows(new ChatListModel(&m_context, this))
    , m_newestFirst(new ReversedRows(m_rows, this))
    , m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    m_typingClock.setInterval(2000);
    connect(&m_typingClock, &QTimer::timeout, this, &ChatViewModel::tickTypingClock);
    m_timeoutEnd.setSingleShot(true);
    connect(&m_timeoutEnd, &QTimer::timeout, this, &ChatViewModel::rightsChanged);
}

ChatViewModel::~ChatViewModel() = default;

QAbstractItemModel* ChatViewModel::rows() const
{
    return m_rows;
}

void ChatViewModel::setClient(ClientRoot* client)
{
    if (m_client == client)
        return;
    m_client = client;
    if (client) {
        MessageActions* actions = client->messages();
        // The clock has to be in place before attach(), whose refresh reads it for the time-out
        // and the typing line.
        setClock([actions] { return actions ? actions->now() : QDateTime::currentMSecsSinceEpoch(); });
    }
    attach(client ? client->store() : nullptr, client ? client->messages() : nullptr);
    Q_EMIT clientChanged();
}

void ChatViewModel::attach(AppStore* store, MessageActions* actions)
{
    QObject::disconnect(m_connection);
    m_store = store;
    m_actions = actions;
    if (store) {
        m_connection = connect(store, &AppStore::changed, this, &ChatViewModel::onChanged);
        refresh(true);
    }
}

void ChatViewModel::setRoomId(const QString& roomId)
{
    if (m_roomId == roomId)
        return;
    m_roomId = roomId;
    Q_EMIT roomIdChanged();
    // Without a store only the id is kept, and the later attach() opens the room, so the id and
    // the store may be set in either order.
    if (m_store)
        refresh(true);
}

QString ChatViewModel::firstMessageId() const
{
    return m_context.messages().empty() ? QString() : m_context.messages().front()->id;
}

QString ChatViewModel::lastMessageId() const
{
    return m_context.messages().empty() ? QString() : m_context.messages().back()->id;
}

bool ChatViewModel::isDm() const
{
    return isDmRoomId(m_roomId);
}

bool ChatViewModel::muted() const
{
    return isRoomMuted(m_context.state(), m_roomId);
}

bool ChatViewModel::loadedAll() const
{
    // A room with no entry counts as not fully loaded, which lets loadOlder() ask for more.
    return m_context.state().historyLoadedAll->value(m_roomId, false);
}

QString ChatViewModel::wallpaperServerId() const
{
    const ServerPtr server = isDm() ? ServerPtr() : activeServer(m_context.state());
    return server ? server->id : QString();
}

QString ChatViewModel::wallpaper() const
{
    const ServerPtr server = isDm() ? ServerPtr() : activeServer(m_context.state());
    return server ? server->wallpaper : QString();
}

QString ChatViewModel::channelName() const
{
    const ServerPtr server = activeServer(m_context.state());
    if (server) {
        if (const ChannelRecord* channel = server->findChannel(m_roomId))
            return channel->name;
    }
    return m_roomId;
}

QVariantList ChatViewModel::typists() const
{
    QVariantList out;
    for (const TypingLine::Typist& typist : m_typing.typists)
        out << QVariantMap { { QStringLiteral("name"), typist.name }, { QStringLiteral("color"), typist.color } };
    return out;
}

// --- Following the store

void ChatViewModel::onChanged(const AppState& old, const AppState& now)
{
    // This compares the record pointers, so a replaced record counts even when its id is the same.
    const bool userReplaced = old.currentUser != now.currentUser && now.currentUser != nullptr;
    refresh(false);
    if (!m_context.roomId().isEmpty() && userReplaced && old.currentUser
        && old.currentUser->id == now.currentUser->id) {
        // The same user's record was replaced (a profile change, a new session): the page and the
        // read mark are asked for again.
        loadNewest();
        markRead();
    }
}

// Passing true treats the room as changed even if the context sees no difference, as a new store
// needs its history loaded for the same id. m_store must not be null here.
void ChatViewModel::refresh(bool forceRoomOpen)
{
    const AppState& state = m_store->state();
    // A copy taken before the context moves on; the comparisons below need the previous state.
    const AppState before = m_context.state();
    ChatContext::Changes changes = m_context.refresh(state, m_roomId);
    if (forceRoomOpen)
        changes.room = true;
    // Rows are synced ahead of the signals so that a handler reading them finds the new messages.
    m_rows->sync(changes);

    if (changes.room || changes.messages)
        Q_EMIT messagesChanged();
    if (changes.room || before.mutedRooms != state.mutedRooms || before.historyLoadedAll != state.historyLoadedAll
        || before.servers != state.servers || before.activeServerId != state.activeServerId)
        Q_EMIT roomStateChanged();
    const ChatRights rights = m_context.rights();
    if (changes.room || !sameRights(rights, m_rights)) {
        m_rights = rights;
        // The composer unlocks by itself when the time-out runs out.
        const qint64 left = m_rights.timeoutUntil - m_clock();
        // With the end at 10000 and the clock at 4000, left is 6000 and the timer is set to 6050
        // ms. The cap keeps a very long time-out within the int that QTimer takes. When it fires,
        // rightsChanged alone is enough, because timedOut() reads the clock on each call.
        if (left > 0)
            m_timeoutEnd.start(static_cast<int>(std::min<qint64>(left + 50, std::numeric_limits<int>::max())));
        else
            m_timeoutEnd.stop();
        Q_EMIT rightsChanged();
    }
    // Pin entries hold author names, formatted times and a loaded flag, so members, language and
    // messages matter as well as the pins.
    if (changes.room || changes.pins || changes.members || changes.messages || changes.language)
        rebuildPins();
    if (changes.room || changes.members || before.typingUsers != state.typingUsers) {
        m_clockValue = m_clock();
        updateTyping();
    }
    if (changes.room)
        openRoom();
    // Tried again whenever messages change, since the target's row may not exist when the request
    // arrives. It comes last because it looks the row up in the synced model.
    if (!state.pendingScrollTo.isEmpty()
        && (changes.room || changes.messages || before.pendingScrollTo != state.pendingScrollTo))
        takePendingScroll();
}

void ChatViewModel::openRoom()
{
    // Answers still under way for the previous opening no longer match this number and leave
    // without touching the flags, which is why m_fetchingOlder has to be cleared here.
    ++m_generation;
    m_newestFailed = false;
    m_olderFailed = false;
    m_fetchingOlder = false;
    Q_EMIT flagsChanged();
    Q_EMIT roomOpened();
    if (m_roomId.isEmpty() || !m_context.state().currentUser)
        return;
    loadNewest();
    markRead();
}

void ChatViewModel::rebuildPins()
{
    QVariantList pins;
    const QString& language = m_context.state().language;
    const List<PinnedMessageRecord> list
        = m_context.state().pinnedMessages->value(m_roomId, emptyList<PinnedMessageRecord>());
    for (const PinnedMessageRecord& pin : *list) {
        QString line = pin.text;
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        pins << QVariantMap {
            { QStringLiteral("id"), pin.id },
            { QStringLiteral("name"), m_context.identity(pin.userId, pin.name).name },
            { QStringLiteral("text"), line },
            { QStringLiteral("time"),
                i18n::formatMessageTime(language, QDateTime::fromMSecsSinceEpoch(pin.timestamp)) },
            { QStringLiteral("loaded"), bool(m_context.message(pin.id)) },
        };
    }
    // The list is built anew each time, so this comparison spares the panel a redraw when nothing
    // in it differs.
    if (pins != m_pins) {
        m_pins = pins;
        Q_EMIT pinsChanged();
    }
}

void ChatViewModel::updateTyping()
{
    const bool wasRunning = m_typingClock.isActive();
    const TypingLine line = m_context.typing(m_clockValue);
    // The clock only matters while someone else's entry is there; otherwise it sleeps.
    if (m_context.hasTypingEntries()) {
        // Calling start() on a running QTimer begins its interval again: store changes arriving
        // every 1500 ms would hold off the 2000 ms tick for as long as they kept coming.
        if (!wasRunning)
            m_typingClock.start();
    } else {
        m_typingClock.stop();
    }
    // The running state is a property that shares typingChanged, so a start or stop is announced
    // even when the line itself is the same.
    if (!sameTyping(line, m_typing) || wasRunning != m_typingClock.isActive()) {
        m_typing = line;
        Q_EMIT typingChanged();
    }
}

void ChatViewModel::tickTypingClock()
{
    m_clockValue = m_clock();
    updateTyping();
}

void ChatViewModel::takePendingScroll()
{
    const QString target = m_context.state().pendingScrollTo;
    if (m_rows->rowOf(target) < 0)
        return; // stays until a later change draws the row
    // The request is cleared before the signal goes out, so it is served once, and a refresh
    // caused by this update finds an empty target and does not come back here. The target was
    // copied above because the context's state may change meanwhile.
    m_store->update([](const AppState& state) {
        AppState next = state;
        next.pendingScrollTo.clear();
        return next;
    });
    Q_EMIT scrollToRequested(target);
}

// --- History

void ChatViewModel::loadNewest()
{
    if (!m_actions || m_roomId.isEmpty())
        return;
    if (m_newestFailed) {
        m_newestFailed = false;
        Q_EMIT flagsChanged();
    }
    runLoadNewest();
}

QCoro::Task<void> ChatViewModel::runLoadNewest()
{
    // The view may be destroyed during the await, so self is tested before any member is read. If
    // room A opens at generation 5 and a switch to B makes it 6, A's late answer sees 5 against 6
    // and is dropped; without that, A's failure would be shown in B.
    QPointer<ChatViewModel> self(this);
    const quint64 generation = m_generation;
    const QString room = m_roomId;
    const bool loaded = co_await m_actions->loadHistory(room);
    if (!self || generation != m_generation)
        co_return;
    if (!loaded) {
        m_newestFailed = true;
        Q_EMIT flagsChanged();
    }
}

void ChatViewModel::loadOlder()
{
    if (!m_actions || m_roomId.isEmpty() || m_fetchingOlder || loadedAll() || m_context.messages().empty())
        return;
    m_olderFailed = false;
    // Set before the coroutine is called, because a QCoro task runs at once up to its first
    // suspension and may already clear the flag. While it is set, further scroll requests are
    // turned away.
    m_fetchingOlder = true;
    Q_EMIT flagsChanged();
    runLoadOlder();
}

QCoro::Task<void> ChatViewModel::runLoadOlder()
{
    QPointer<ChatViewModel> self(this);
    const quint64 generation = m_generation;
    const QString room = m_roomId;
    const MessageActions::PageResult result = co_await m_actions->loadOlderMessages(room);
    // A stale answer must not clear m_fetchingOlder, which by now may belong to a fetch in the
    // newly opened room.
    if (!self || generation != m_generation)
        co_return;
    m_fetchingOlder = false;
    m_olderFailed = result == MessageActions::PageResult::Failed;
    Q_EMIT flagsChanged();
}

void ChatViewModel::markRead()
{
    if (m_actions && !m_roomId.isEmpty())
        m_actions->markRead(m_roomId);
}

// --- Actions

void ChatViewModel::toggleReaction(const QString& messageId, const QString& emoji)
{
    if (m_actions && !emoji.isEmpty())
        m_actions->toggleReaction(messageId, emoji);
}

void ChatViewModel::togglePin(const QString& messageId)
{
    if (!m_actions || !m_rights.mayPin)
        return;
    runTogglePin(messageId);
}

// The id is taken by value because the coroutine can outlive the caller's string. Room and actions
// are copied to locals, and no member is read after the await. Whether to pin or unpin is decided
// from the context at the moment of the call.
QCoro::Task<void> ChatViewModel::runTogglePin(QString messageId)
{
    const QString room = m_roomId;
    MessageActions* actions = m_actions;
    if (m_context.isPinned(messageId))
        co_await actions->unpinFromView(room, messageId);
    else
        co_await actions->pinFromView(room, messageId);
}

void ChatViewModel::unpinAll()
{
    if (m_actions && m_rights.mayPin)
        m_actions->unpinAll(m_roomId);
}

void ChatViewModel::unpinFromPanel(const QString& messageId)
{
    if (!m_actions || !m_rights.mayPin)
        return;
    if (m_context.message(messageId))
        togglePin(messageId);
    else
        m_actions->unpinMessage(m_roomId, messageId); // not loaded: the local list only
}

QString ChatViewModel::messageText(const QString& messageId) const
{
    const MessagePtr message = m_context.message(messageId);
    return message ? message->text : QString();
}

void ChatViewModel::copyText(const QString& messageId)
{
    // A message that is not loaded has no text to copy, so the clipboard keeps its content and no
    // toast appears.
    const MessagePtr message = m_context.message(messageId);
    if (!message || !m_store)
        return;
    writeClipboard(message->text);
    m_store->pushToast(QStringLiteral("Сообщение скопировано"), QStringLiteral("success"));
}

void ChatViewModel::copyId(const QString& id)
{
    writeClipboard(id);
}

void ChatViewModel::deleteMessage(const QString& messageId)
{
    if (m_actions && !messageId.isEmpty())
        m_actions->sendDelete(m_roomId, messageId);
}

void ChatViewModel::toggleMuted()
{
    if (m_roomId.isEmpty())
        return;
    // Without MessageActions the mute is still applied, by running the state function on the store
    // directly.
    if (m_actions)
        m_actions->toggleRoomMuted(m_roomId);
    else if (m_store)
        m_store->update(client::toggleRoomMuted, m_roomId);
}

void ChatViewModel::openProfile(const QString& userId)
{
    if (m_store && !userId.isEmpty())
        m_store->setViewProfileId(userId);
}

// Moves the store's active room only; m_roomId here follows when setRoomId() is called.
void ChatViewModel::openChannel(const QString& channelId)
{
    if (m_store && !channelId.isEmpty())
        m_store->setActiveRoom(channelId);
}

} // namespace vemra::client::chat
