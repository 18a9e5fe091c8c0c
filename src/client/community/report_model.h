#pragma once

// ReportModel: the report dialog's state. open() sets the target (a message or a user) and starts
// over; send() files the report with the chosen reason and the trimmed details. On success a toast,
// the `sent` state, and `finished` 700 ms later; on failure an error toast and the dialog may try
// again.
//
// Set `client` from QML (`client: Client`).

#include "community/community_actions.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace vemra::client {

class ReportModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vemra::client::CommunityActions* actions READ actions WRITE setActions NOTIFY actionsChanged)
    Q_PROPERTY(QString targetType READ targetType NOTIFY targetChanged)
    Q_PROPERTY(QString targetId READ targetId NOTIFY targetChanged)
    Q_PROPERTY(QString targetName READ targetName NOTIFY targetChanged)
    // The reasons in their Russian wording (the view shows them translated).
    Q_PROPERTY(QStringList reasons READ reasons CONSTANT)
    Q_PROPERTY(int reasonIndex READ reasonIndex WRITE setReasonIndex NOTIFY formChanged)
    Q_PROPERTY(QString details READ details WRITE setDetails NOTIFY formChanged)
    Q_PROPERTY(int detailsMax READ detailsMax CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(bool sent READ sent NOTIFY stateChanged)
    Q_PROPERTY(bool canSend READ canSend NOTIFY stateChanged)
public:
    explicit ReportModel(QObject* parent = nullptr);

    CommunityActions* actions() const { return m_actions; }
    void setActions(CommunityActions* actions);
    QString targetType() const { return m_targetType; }
    QString targetId() const { return m_targetId; }
    QString targetName() const { return m_targetName; }
    QStringList reasons() const;
    int reasonIndex() const { return m_reasonIndex; }
    void setReasonIndex(int index);
    QString details() const { return m_details; }
    void setDetails(const QString& details);
    int detailsMax() const;
    bool busy() const { return m_busy; }
    bool sent() const { return m_sent; }
    bool canSend() const { return m_reasonIndex >= 0 && !m_busy && !m_sent && !m_targetId.isEmpty(); }

    // `targetType` is "message" or "user".
    Q_INVOKABLE void open(const QString& targetType, const QString& targetId, const QString& targetName);
    Q_INVOKABLE void send();
    // The reason text send() would file now.
    Q_INVOKABLE QString reasonText() const;

Q_SIGNALS:
    void actionsChanged();
    void targetChanged();
    void formChanged();
    void stateChanged();
    // The report went out and its confirmation was shown: the dialog closes.
    void finished();

private:
    QCoro::Task<void> run(quint64 attempt, QString type, QString id, QString reason);

    QPointer<CommunityActions> m_actions;
    QString m_targetType;
    QString m_targetId;
    QString m_targetName;
    int m_reasonIndex = -1;
    QString m_details;
    bool m_busy = false;
    bool m_sent = false;
    quint64 m_attempt = 0;
    QTimer m_closeTimer;
};

} // namespace vemra::client
