#pragma once

// GifSearchModel: the GIF tab's search. search() waits 300 ms and then asks the service (a newer
// search within that time replaces the waiting one); an answer that a newer search overtook is
// dropped. An empty query asks for "funny".

#include "frame/client_root.h"
#include "views/composer/composer_logic.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace vemra::client {

namespace net {
class Api;
}

class GifSearchModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vemra::client::ClientRoot* client READ client WRITE setClient NOTIFY clientChanged)
    Q_PROPERTY(QVariantList results READ results NOTIFY resultsChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY stateChanged)
    Q_PROPERTY(bool configured READ configured NOTIFY stateChanged)
    // A Russian text for the translator, or empty while results or a search are shown.
    Q_PROPERTY(QString statusText READ statusText NOTIFY stateChanged)

public:
    explicit GifSearchModel(QObject* parent = nullptr);
    ~GifSearchModel() override;

    ClientRoot* client() const { return m_client; }
    void setClient(ClientRoot* client);
    // Without a client root: the operations to call; must outlive this object.
    void attach(net::Api* api) { m_api = api; }

    QVariantList results() const;
    const std::vector<composer::GifResult>& gifs() const { return m_gifs; }
    bool loading() const { return m_loading; }
    bool failed() const { return m_failed; }
    bool configured() const { return m_configured; }
    QString statusText() const;

    Q_INVOKABLE void search(const QString& query);
    // Stops a waiting or running search; its answer is dropped.
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void clientChanged();
    void resultsChanged();
    void stateChanged();

private:
    QCoro::Task<void> run(QString query, quint64 generation);
    void setLoading(bool loading);

    QPointer<ClientRoot> m_client;
    net::Api* m_api = nullptr;
    QTimer m_debounce;
    QString m_pendingQuery;
    quint64 m_generation = 0;
    std::vector<composer::GifResult> m_gifs;
    bool m_loading = false;
    bool m_failed = false;
    bool m_configured = true;
};

} // namespace vemra::client
