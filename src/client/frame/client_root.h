#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

namespace vemra::host {
class HostBridge;
}

namespace vemra::client {

// What the client is started with: the service's base URL, the folder for its stored state,
// and the desktop host, which is absent (null) outside the desktop host, in tests and headless
// runs. Every host call is made only when the host is present.
struct ClientConfig {
    QUrl serviceUrl;
    QString dataDir;
    host::HostBridge* host = nullptr;
};

// The client's composition root: owns the client's long-lived objects and is what the QML
// root sees as `Client`.
class ClientRoot : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString serviceUrl READ serviceUrl CONSTANT)
    Q_PROPERTY(QString dataDir READ dataDir CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(bool insideHost READ insideHost CONSTANT)
public:
    explicit ClientRoot(ClientConfig config, QObject* parent = nullptr);

    QString serviceUrl() const { return m_config.serviceUrl.toString(); }
    QString dataDir() const { return m_config.dataDir; }
    QString version() const;
    bool insideHost() const { return m_config.host != nullptr; }
    host::HostBridge* host() const { return m_config.host; }

private:
    ClientConfig m_config;
};

} // namespace vemra::client
