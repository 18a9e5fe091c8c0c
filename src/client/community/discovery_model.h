#pragma once

// DiscoveryModel: the server discovery dialog. Setting `query` cancels a pending search; an empty
// trimmed query searches at once, any other 300 ms after the last change, with the trimmed text.
// An answer to anything but the newest search is dropped. join() joins one server at a time; on
// success the server opens, a toast names it and `opened` tells the dialog to close. open() opens
// a server the user already belongs to.
//
// Set `actions` from QML (`actions: Client.servers`).

#include "community/server_actions.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace vemra::client {

class DiscoveryModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vemra::client::ServerActions* actions READ actions WRITE setActions NOTIFY actionsChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY resultsChanged)
    // A search is due: the query changed less than 300 ms ago.
    Q_PROPERTY(bool due READ due NOTIFY resultsChanged)
    // [{ serverId, name, icon, badge, description, memberCount, joined }]
    Q_PROPERTY(QVariantList results READ results NOTIFY resultsChanged)
    Q_PROPERTY(QString error READ error NOTIFY resultsChanged)
    Q_PROPERTY(QString joining READ joining NOTIFY resultsChanged)
public:
    // How long the query must rest before it is searched.
    static constexpr int searchDelayMs = 300;

    explicit DiscoveryModel(QObject* parent = nullptr);

    ServerActions* actions() const { return m_actions; }
    void setActions(ServerActions* actions);
    QString query() const { return m_query; }
    void setQuery(const QString& query);
    bool searching() const { return m_searching; }
    bool due() const { return m_delay.isActive(); }
    QVariantList results() const { return m_results; }
    QString error() const { return m_error; }
    QString joining() const { return m_joining; }

    // Starts over with an empty query (searched at once).
    Q_INVOKABLE void reset();
    Q_INVOKABLE void join(const QString& serverId);
    Q_INVOKABLE void openJoined(const QString& serverId);

Q_SIGNALS:
    void actionsChanged();
    void queryChanged();
    void resultsChanged();
    void opened();

private:
    void search();
    QCoro::Task<void> runSearch(quint64 attempt, QString text);
    QCoro::Task<void> runJoin(QString serverId);

    QPointer<ServerActions> m_actions;
    QTimer m_delay;
    QString m_query;
    bool m_searching = false;
    QVariantList m_results;
    QString m_error;
    QString m_joining;
    quint64 m_attempt = 0;
};

} // namespace vemra::client
