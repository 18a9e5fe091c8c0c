#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace vemra::client::net::test {

// The local service as a child process on a free loopback port, with its test hooks and a
// database of its own. stop() (or the destructor) ends exactly the process started here.
class DevServiceProcess {
public:
    DevServiceProcess() = default;
    ~DevServiceProcess();
    DevServiceProcess(const DevServiceProcess&) = delete;
    DevServiceProcess& operator=(const DevServiceProcess&) = delete;

    // Arguments added to the service's command line at the next start (e.g. a media server's address).
    void setExtraArguments(QStringList arguments) { m_extra = std::move(arguments); }
    // Starts the service and waits for its readiness line; the error text says why it did not.
    bool start(QString* error = nullptr);
    void stop();
    QString baseUrl() const { return m_baseUrl; }
    qint64 pid() const { return m_process.processId(); }

    // Blocking loopback requests for the test's own use.
    QJsonObject get(const QString& path, int* status = nullptr) const;
    QJsonObject post(const QString& path, const QJsonObject& body, int* status = nullptr) const;
    // The code of an unused captcha, through the test hook; empty when the service does not know it.
    QString captchaCode(const QString& captchaId) const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_baseUrl;
    QStringList m_extra;
};

} // namespace vemra::client::net::test
