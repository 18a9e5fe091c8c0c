#pragma once

// The message search dialog's state while it is open: the scope ("server" or "dm"), the query, the
// phase of the search and its results as rows. Every change of the query, the scope or the active
// server drops a pending search; a trimmed query of two or more characters is sent after 300 ms
// without a further change, a shorter one never. choose() opens a result's room and asks the chat
// to scroll to the message.
//
// Set `client` from QML (`client: Client`), or attach() a store and a search function directly.

#include "common/keyed_list_model.h"
#include "frame/client_root.h"
#include "net/api_client.h"

#include <QCoroTask>
#include <QPointer>
#include <QTimer>
#include <functional>

namespace vemra::client::dms {

class SearchModel : public layout::KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vemra::client::ClientRoot* client READ client WRITE setClient NOTIFY clientChanged)
    Q_PROPERTY(QString scope READ scope WRITE setScope NOTIFY scopeChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    // "short" (fewer than two characters), "searching" (waiting or asking), "done".
    Q_PROPERTY(QString phase READ phase NOTIFY phaseChanged)
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        RoomIdRole,
        NameRole,
        AvatarRole,
        BadgeRole,
        TextRole, // on one line
        TimeRole,
        PlaceRole,
    };
    Q_ENUM(Role)

    struct Row {
        QString id;
        QString roomId;
        QString name;
        QString avatar;
        QString badge;
        QString text;
        qint64 timestamp = 0;
        QString time;
        QString place;
    };

    // Asks the service; an empty server id searches the DMs.
    using Search = std::function<QCoro::Task<net::ApiResult>(QString query, QString serverId)>;

    explicit SearchModel(QObject* parent = nullptr);
    ~SearchModel() override;

    ClientRoot* client() const { return m_client; }
    void setClient(ClientRoot* client);
    // The scope starts as "server" while a server is active, else "dm".
    void attach(AppStore* store, Search search);

    QString scope() const { return m_scope; }
    void setScope(const QString& scope);
    QString query() const { return m_query; }
    void setQuery(const QString& query);
    QString phase() const { return m_phase; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Opens the result's room and asks for the scroll to it. False when the room is no longer
    // reachable (a toast says so and the dialog stays open); true when the dialog may close.
    Q_INVOKABLE bool choose(int row);

Q_SIGNALS:
    void clientChanged();
    void scopeChanged();
    void queryChanged();
    void phaseChanged();

private:
    void restart();
    QCoro::Task<void> run(quint64 generation, QString query, QString serverId);
    void setPhase(const QString& phase);
    void setRows(std::vector<Row> rows);
    static QVariant roleData(const Row& row, int role);

    QPointer<ClientRoot> m_client;
    QPointer<AppStore> m_store;
    QMetaObject::Connection m_connection;
    Search m_search;
    QTimer m_debounce;
    quint64 m_generation = 0;
    QString m_scope = QStringLiteral("dm");
    QString m_query;
    QString m_phase = QStringLiteral("short");
    std::vector<Row> m_rows;
};

} // namespace vemra::client::dms
