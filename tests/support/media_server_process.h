#pragma once

// The local media server (mediaserver/, Node) as a child process on a free loopback port, with an
// API key and secret of its own, and access tokens signed with them as the local service signs its
// own. stop() (or the destructor) ends exactly the process started here.

#include <QProcess>
#include <QString>

namespace vemra::testing {

class MediaServerProcess {
public:
    MediaServerProcess() = default;
    ~MediaServerProcess();
    MediaServerProcess(const MediaServerProcess&) = delete;
    MediaServerProcess& operator=(const MediaServerProcess&) = delete;

    // A start after a stop comes back on the same port with the same secret, as a restarted server
    // would, so that what was handed out before still points at it.
    bool start(QString* error = nullptr);
    void stop();
    QString url() const { return m_url; }
    QString apiKey() const;
    QString apiSecret() const { return m_secret; }
    // A token for `identity` to join `room` for ten minutes.
    QString token(const QString& identity, const QString& room, const QString& name = {}) const;

private:
    QProcess m_process;
    QString m_url;
    QString m_secret;
};

} // namespace vemra::testing
