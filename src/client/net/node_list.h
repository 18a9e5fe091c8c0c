#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

class QNetworkAccessManager;

namespace vemra::client::net {

// The ordered service nodes the client may talk to, and which one it talks to now.
//
// Every REST address and the gateway URL derive from `currentBaseUrl`. `index` keeps its number
// when the list is replaced; past the end of a shorter list the default node is current. Each
// change of the list or the index adds one to the generation and then calls every listener, in
// registration order, synchronously. Nothing here reports an error: failures become "no change"
// or false. One instance per client, on the GUI thread; it is never persisted.
class NodeList : public QObject {
    Q_OBJECT
public:
    using Listener = std::function<void()>;
    using Unsubscribe = std::function<void()>;

    static constexpr int kRefreshTimeoutMs = 4000;
    static constexpr int kHealthTimeoutMs = 3000;

    NodeList(QNetworkAccessManager* manager, const QString& defaultBaseUrl, QObject* parent = nullptr);

    static QString normaliseBaseUrl(const QString& url);

    QString defaultBaseUrl() const { return m_defaultBaseUrl; }
    QString currentBaseUrl() const;
    QString gatewayUrl() const;
    QStringList nodeList() const { return m_list; }
    int currentIndex() const { return m_index; }
    quint64 nodeGeneration() const { return m_generation; }

    // The returned operation removes the listener; it is safe to call more than once and after
    // this object is gone.
    Unsubscribe onNodesChanged(Listener listener);

    void setNodes(const QStringList& candidates);
    void switchToNode(const QString& url);
    bool rotateNode();

    // Reads GET /api/nodes from the current node and adopts it; every failure leaves the list.
    QCoro::Task<void> refreshNodes();
    QCoro::Task<bool> probeHealth(QString baseUrl, int timeoutMs = kHealthTimeoutMs);
    // Moves to the first healthy listed node when the current one is down. Gives up (false) when
    // something moved the client to another node while it was probing: that has already acted.
    QCoro::Task<bool> failoverIfDown();

private:
    void changed();

    QNetworkAccessManager* m_manager;
    QString m_defaultBaseUrl;
    QStringList m_list;
    int m_index = 0;
    quint64 m_generation = 0;
    quint64 m_nextListenerId = 1;
    std::vector<std::pair<quint64, Listener>> m_listeners;
};

} // namespace vemra::client::net
