#pragma once

// ComposerModel: the state of one chat view's composer — text, edit and reply modes, the "@"/"#"
// suggestions, the picker's visibility — and its effects: the room's draft in the store, throttled
// "Typing" notices, and sending or editing through MessageActions.
//
// The text is cleared as soon as a message goes out. When the send or edit then reports failure,
// the text, the reply target (or the edited message) and the draft come back, unless the user has
// typed something meanwhile: a lost message is worse than a late one.
//
// QML sets `client: Client`; tests call attach() with a store and message actions of their own.

#include "frame/client_root.h"
#include "views/composer/composer_logic.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace vemra::client {

class AppStore;
class MessageActions;

class ComposerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vemra::client::ClientRoot* client READ client WRITE setClient NOTIFY clientChanged)
    Q_PROPERTY(QString roomId READ roomId WRITE setRoomId NOTIFY roomIdChanged)
    Q_PROPERTY(bool locked READ locked WRITE setLocked NOTIFY lockedChanged)
    Q_PROPERTY(bool canEdit READ canEdit WRITE setCanEdit NOTIFY canEditChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(bool canSend READ canSend NOTIFY canSendChanged)
    Q_PROPERTY(int maxLength READ maxLength CONSTANT)
    Q_PROPERTY(QString editingId READ editingId NOTIFY modeChanged)
    Q_PROPERTY(QString replyToId READ replyToId NOTIFY modeChanged)
    Q_PROPERTY(QString replyName READ replyName NOTIFY modeChanged)
    Q_PROPERTY(QString replyPreview READ replyPreview NOTIFY modeChanged)
    Q_PROPERTY(QString suggestionPrefix READ suggestionPrefix NOTIFY suggestionsChanged)
    Q_PROPERTY(QVariantList suggestions READ suggestions NOTIFY suggestionsChanged)
    Q_PROPERTY(bool pickerOpen READ pickerOpen WRITE setPickerOpen NOTIFY pickerOpenChanged)

public:
    explicit ComposerModel(QObject* parent = nullptr);
    ~ComposerModel() override;

    ClientRoot* client() const { return m_client; }
    void setClient(ClientRoot* client);
    // Without a client root: the store and actions to use; both must outlive this object.
    void attach(AppStore* store, MessageActions* messages);
    // Milliseconds on a steady clock; replaceable so tests can drive the typing throttle.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

    QString roomId() const { return m_roomId; }
    void setRoomId(const QString& roomId);
    bool locked() const { return m_locked; }
    void setLocked(bool locked);
    bool canEdit() const { return m_canEdit; }
    void setCanEdit(bool canEdit);

    QString text() const { return m_text; }
    bool canSend() const { return !m_locked && !composer::sendableText(m_text).isEmpty(); }
    int maxLength() const { return composer::maxTextLength; }
    QString editingId() const { return m_editingId; }
    QString replyToId() const { return m_reply.id; }
    QString replyName() const { return m_reply.name; }
    QString replyPreview() const { return composer::replyPreview(m_reply.text); }
    QString suggestionPrefix() const { return m_request ? m_request->prefix : QString(); }
    QVariantList suggestions() const;
    bool pickerOpen() const { return m_pickerOpen; }
    void setPickerOpen(bool open);

    // The user changed the text. False (and nothing changes) when the text is over the limit.
    Q_INVOKABLE bool setText(const QString& text);
    // Sends or edits; false when there was nothing to send.
    Q_INVOKABLE bool submit();
    Q_INVOKABLE void startEdit(const QString& messageId, const QString& text);
    Q_INVOKABLE void cancelEdit();
    Q_INVOKABLE void startReply(const QString& messageId, const QString& authorName, const QString& text);
    Q_INVOKABLE void cancelReply();
    Q_INVOKABLE void pickSuggestion(int index);
    // Closes the suggestions until the text changes again.
    Q_INVOKABLE void dismissSuggestions() { clearSuggestions(); }
    Q_INVOKABLE void appendEmoji(const QString& emoji);
    // `gif` is a search result {id, preview, title, url}.
    Q_INVOKABLE void sendGif(const QVariantMap& gif);

Q_SIGNALS:
    void clientChanged();
    void roomIdChanged();
    void lockedChanged();
    void canEditChanged();
    void textChanged();
    void canSendChanged();
    void modeChanged();
    void suggestionsChanged();
    void pickerOpenChanged();
    // A failed send or edit put its text back into the composer.
    void restored();

private:
    struct Reply {
        QString id;
        QString name;
        QString text;
    };
    struct Submitted {
        QString roomId;
        QString text; // as it stood in the field, untrimmed
        Reply reply;
        QString editingId;
    };

    void replaceText(const QString& text);
    void setMode(const QString& editingId, Reply reply);
    void updateSuggestions();
    void clearSuggestions();
    void sendTyping(bool throttled);
    void onStoreChanged();
    QCoro::Task<void> deliver(Submitted submitted, QString trimmed);
    void restore(const Submitted& submitted);
    qint64 now() const { return m_clock(); }

    QPointer<ClientRoot> m_client;
    QPointer<AppStore> m_store;
    QPointer<MessageActions> m_messages;
    QMetaObject::Connection m_storeConnection;
    std::function<qint64()> m_clock;

    QString m_roomId;
    bool m_locked = false;
    bool m_canEdit = true;
    QString m_text;
    QString m_editingId;
    Reply m_reply;
    std::optional<composer::SuggestionRequest> m_request;
    std::vector<composer::SuggestionCandidate> m_candidates;
    bool m_pickerOpen = false;
    composer::TypingThrottle m_typing;
};

} // namespace vemra::client
