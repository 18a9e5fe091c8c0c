#pragma once

// JoinByLinkModel: the join-by-link dialog's state. join() takes the field's text: an empty one is
// answered at once with "Вставь код или ссылку-приглашение"; otherwise the text, trimmed and not
// parsed, goes to the service. On success the joined server opens, a "success" toast names it (an
// "info" one saying the user was already on it, when they were) and `joined` tells the dialog to close; on failure
// `error` holds the service's text or "Не удалось вступить по ссылке" and the dialog stays for another try.
//
// Set `client` from QML (`client: Client`).

#include "community/community_actions.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace vemra::client {

class JoinByLinkModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vemra::client::CommunityActions* actions READ actions WRITE setActions NOTIFY actionsChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    // Russian; the view translates it.
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
public:
    explicit JoinByLinkModel(QObject* parent = nullptr);

    CommunityActions* actions() const { return m_actions; }
    void setActions(CommunityActions* actions);
    bool busy() const { return m_busy; }
    QString error() const { return m_error; }

    Q_INVOKABLE void join(const QString& text);
    // Starts over: no error, and an answer still on its way changes nothing here.
    Q_INVOKABLE void reset();

Q_SIGNALS:
    void actionsChanged();
    void stateChanged();
    void joined();

private:
    QCoro::Task<void> run(quint64 attempt, QString code);
    void setState(bool busy, const QString& error);

    QPointer<CommunityActions> m_actions;
    bool m_busy = false;
    QString m_error;
    quint64 m_attempt = 0;
};

} // namespace vemra::client
