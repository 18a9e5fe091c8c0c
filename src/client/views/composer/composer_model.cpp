/*
 * Keeps a message field's text, edit or reply mode and suggestion list, and turns user actions
 * into drafts, typing notices, sends and edits. Typing enters through setText, which updates the
 * field, the stored draft, the typing notice and the suggestion request in that order. Other
 * changes to the text go through replaceText, which touches just the field, so each caller decides
 * whether the draft follows. submit takes a snapshot, empties the composer and hands the snapshot
 * to the deliver coroutine, whose failure path ends in restore. Store changes recompute the
 * suggestions from m_request.
 */
#include "views/composer/composer_model.h"

#include "frame/client_root.h"
#include "messages/message_actions.h"
#include "state/app_store.h"
#include "wire/gateway_outbound.h"

#include <QElapsedTimer>

namespace vemra::client {

namespace {

qint64 steadyMs()
{
    // Started by the first call and shared by all models, so the value is milliseconds since that
    // call, not a date.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

} // namespace

ComposerModel::ComposerModel(QObject* parent)
    : QObject(parent)
    , m_clock(steadyMs)
{ }

ComposerModel::~ComposerModel() = default;

void ComposerModel::setClient(ClientRoot* client)
{
    if (m_client == client)
        return;
    m_client = client;
    attach(client ? client->store() : nullptr, client ? client->messages() : nullptr);
    Q_EMIT clientChanged();
}

void ComposerModel::attach(AppStore* store, MessageActions* messages)
{
    // Without this, a second attach would leave the previous store still calling into this model.
    disconnect(m_storeConnection);
    m_store = store;
    m_messages = messages;
    if (m_store) {
        m_storeConnection
            = connect(m_store, &AppStore::changed, this, [this](const AppState& old, const AppState& now) {
                  // The suggestions are recomputed just for these fields. If
                  // composer::suggestionCandidates starts reading another one, add it here, or the
                  // open list goes stale until the next keystroke.
                  if (old.serverMembers != now.serverMembers || old.servers != now.servers
                      || old.activeServerId != now.activeServerId || old.currentUser != now.currentUser)
                      onStoreChanged();
              });
    }
    // A room set before the store arrived shows its draft now.
    if (m_store && !m_roomId.isEmpty() && m_text.isEmpty() && m_editingId.isEmpty())
        replaceText(m_store->state().drafts->value(m_roomId));
    // m_request outlives a change of store, so the candidates are rebuilt from the new store, or
    // emptied when there is none.
    updateSuggestions();
}

void ComposerModel::setRoomId(const QString& roomId)
{
    if (m_roomId == roomId)
        return;
    m_roomId = roomId;
    Q_EMIT roomIdChanged();
    setMode({}, {});
    // Loading goes through replaceText, so showing a draft neither writes it back nor sends a
    // typing notice.
    replaceText(m_store ? m_store->state().drafts->value(roomId) : QString());
    clearSuggestions();
    setPickerOpen(false);
}

void ComposerModel::setLocked(bool locked)
{
    if (m_locked == locked)
        return;
    m_locked = locked;
    Q_EMIT lockedChanged();
    Q_EMIT canSendChanged();
}

void ComposerModel::setCanEdit(bool canEdit)
{
    if (m_canEdit == canEdit)
        return;
    m_canEdit = canEdit;
    Q_EMIT canEditChanged();
}

QVariantList ComposerModel::suggestions() const
{
    QVariantList out;
    for (const composer::SuggestionCandidate& candidate : m_candidates) {
        out.append(QVariantMap {
            { QStringLiteral("id"), candidate.id },
            { QStringLiteral("name"), candidate.name },
            { QStringLiteral("avatar"), candidate.avatar },
            { QStringLiteral("avatarFrame"), candidate.avatarFrame },
        });
    }
    return out;
}

void ComposerModel::setPickerOpen(bool open)
{
    if (m_pickerOpen == open)
        return;
    m_pickerOpen = open;
    Q_EMIT pickerOpenChanged();
}

bool ComposerModel::setText(const QString& text)
{
    if (!composer::acceptsText(text))
        return false;
    // Unchanged text counts as accepted but has no effects, so setting the same text again does
    // not reopen a dismissed suggestion list.
    if (text == m_text)
        return true;
    replaceText(text);
    if (m_store)
        m_store->setDraft(m_roomId, text);
    // Must follow replaceText: sendTyping reads m_text and stays silent when nothing sendable is
    // left in it.
    sendTyping(true);
    m_request = composer::suggestionRequest(text);
    updateSuggestions();
    return true;
}

void ComposerModel::replaceText(const QString& text)
{
    if (m_text == text)
        return;
    m_text = text;
    Q_EMIT textChanged();
    Q_EMIT canSendChanged();
}

// Sets both halves of the mode under one modeChanged. An empty argument clears its half, so a
// caller that wants to keep the other half passes the current value back in.
void ComposerModel::setMode(const QString& editingId, Reply reply)
{
    if (m_editingId == editingId && m_reply.id == reply.id && m_reply.name == reply.name && m_reply.text == reply.text)
        return;
    m_editingId = editingId;
    m_reply = std::move(reply);
    Q_EMIT modeChanged();
}

void ComposerModel::updateSuggestions()
{
    // Stays empty without a request or a store, so clearing the list takes the same path as
    // filling it.
    std::vector<composer::SuggestionCandidate> next;
    if (m_request && m_store)
        next = composer::suggestionCandidates(m_store->state(), *m_request);
    if (next == m_candidates)
        return;
    m_candidates = std::move(next);
    Q_EMIT suggestionsChanged();
}

void ComposerModel::clearSuggestions()
{
    m_request.reset();
    updateSuggestions();
}

void ComposerModel::onStoreChanged()
{
    updateSuggestions();
}

void ComposerModel::sendTyping(bool throttled)
{
    if (!m_store || m_roomId.isEmpty() || composer::sendableText(m_text).isEmpty())
        return;
    // Without a connection nothing is noted, so the first keystroke after reconnecting announces.
    if (!m_store->state().sendWsMessage)
        return;
    const qint64 at = now();
    if (throttled) {
        if (!m_typing.tryNotice(at))
            return;
    } else {
        // The result of tryNotice is ignored here: an unthrottled notice goes out whatever the
        // throttle answers.
        m_typing.reset();
        m_typing.tryNotice(at);
    }
    m_store->sendWsMessage(wire::outbound::typing(m_roomId));
}

bool ComposerModel::submit()
{
    const QString trimmed = composer::sendableText(m_text);
    if (trimmed.isEmpty() || m_locked || m_roomId.isEmpty() || !m_messages)
        return false;
    // Taken before the fields are cleared, and with the untrimmed text, so that restore can put
    // the field back exactly as it stood.
    Submitted submitted { m_roomId, m_text, m_reply, {} };
    if (!m_editingId.isEmpty() && m_canEdit)
        submitted.editingId = m_editingId;

    // The clearing has to come before deliver, which runs at once up to its first suspension. If
    // the send failed without suspending, clearing afterwards would wipe the text that restore had
    // just put back.
    setMode({}, {});
    replaceText({});
    if (m_store)
        m_store->setDraft(m_roomId, {});
    clearSuggestions();
    setPickerOpen(false);
    m_typing.reset();

    deliver(std::move(submitted), trimmed);
    return true;
}

// The parameters are taken by value because the coroutine outlives submit; references to its
// locals would dangle after the first suspension.
QCoro::Task<void> ComposerModel::deliver(Submitted submitted, QString trimmed)
{
    QPointer<ComposerModel> self(this);
    QPointer<MessageActions> messages = m_messages;
    bool ok = false;
    if (!submitted.editingId.isEmpty())
        ok = co_await messages->sendEdit(submitted.roomId, submitted.editingId, trimmed);
    else
        ok = co_await messages->sendMessage(submitted.roomId, trimmed, submitted.reply.id);
    // The model may be destroyed while the request is pending, so self is checked before any
    // member is used.
    if (ok || !self)
        co_return;
    restore(submitted);
}

void ComposerModel::restore(const Submitted& submitted)
{
    if (!m_store)
        return;
    // The draft comes back only where nothing was written since; the same rule for the field.
    if (m_store->state().drafts->value(submitted.roomId).isEmpty())
        m_store->setDraft(submitted.roomId, submitted.text);
    // The field follows stricter rules than the draft. If a send from room A fails while room B is
    // open, A's empty draft is refilled but B's field is left alone; going back to A then loads
    // the text through setRoomId, without the reply or edit mode.
    if (m_roomId != submitted.roomId || !m_text.isEmpty() || !m_editingId.isEmpty() || !m_reply.id.isEmpty())
        return;
    setMode(submitted.editingId, submitted.reply);
    replaceText(submitted.text);
    m_request = composer::suggestionRequest(m_text);
    updateSuggestions();
    Q_EMIT restored();
}

void ComposerModel::startEdit(const QString& messageId, const QString& text)
{
    // Leaves reply mode: one bar above the field, and the edit is what a submit does.
    setMode(messageId, {});
    // replaceText does not check the limit, so the text is cut here. The stored draft is not
    // changed by entering edit mode.
    replaceText(text.left(composer::maxTextLength));
    clearSuggestions();
}

void ComposerModel::cancelEdit()
{
    if (m_editingId.isEmpty())
        return;
    setMode({}, m_reply);
    // Empties just the field; the room's stored draft stays as it is.
    replaceText({});
    clearSuggestions();
}

void ComposerModel::startReply(const QString& messageId, const QString& authorName, const QString& text)
{
    // Leaves edit mode but keeps the text in the field, which becomes the body of the reply.
    setMode({}, Reply { messageId, authorName, text });
}

void ComposerModel::cancelReply()
{
    setMode(m_editingId, {});
}

void ComposerModel::pickSuggestion(int index)
{
    if (!m_request || index < 0 || std::size_t(index) >= m_candidates.size())
        return;
    const QString next = composer::applySuggestion(m_text, m_request->prefix, m_candidates[std::size_t(index)].name);
    // A completed name can push the text over the limit; the pick is then dropped and the list
    // stays open.
    if (!composer::acceptsText(next))
        return;
    replaceText(next);
    if (m_store)
        m_store->setDraft(m_roomId, next);
    clearSuggestions();
    sendTyping(false);
}

void ComposerModel::appendEmoji(const QString& emoji)
{
    // The draft is written again at the next keystroke, as for any change the user did not type.
    const QString next = m_text + emoji;
    if (composer::acceptsText(next))
        replaceText(next);
    setPickerOpen(false);
}

void ComposerModel::sendGif(const QVariantMap& gif)
{
    setPickerOpen(false);
    const QString url = gif.value(QStringLiteral("url")).toString();
    if (url.isEmpty() || m_roomId.isEmpty() || !m_messages)
        return;
    // A GIF is its own message: no reply, and the typed text goes (its draft stays stored).
    m_messages->sendMessage(m_roomId, url, {});
    setMode(m_editingId, {});
    replaceText({});
    clearSuggestions();
}

} // namespace vemra::client
