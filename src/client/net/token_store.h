#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

namespace vemra::client::net {

// A place for small secrets keyed by name. Unavailable means the store did not answer (no
// backend, locked, refused, too slow); it never means "there is no such secret".
class SecretStore {
public:
    enum class Status { Ok, NotFound, Unavailable };
    struct ReadResult {
        Status status = Status::Unavailable;
        QString value;
    };

    virtual ~SecretStore() = default;
    virtual QCoro::Task<ReadResult> read(QString key) = 0;
    virtual QCoro::Task<Status> write(QString key, QString value) = 0;
    virtual QCoro::Task<Status> remove(QString key) = 0;
};

// The operating system's credential store through QtKeychain (Secret Service, Windows
// Credential Manager, macOS Keychain). Its plain-text fallback is never enabled.
class KeychainSecretStore final : public SecretStore {
public:
    explicit KeychainSecretStore(QString service, std::chrono::milliseconds timeout = std::chrono::milliseconds(8000));

    QCoro::Task<ReadResult> read(QString key) override;
    QCoro::Task<Status> write(QString key, QString value) override;
    QCoro::Task<Status> remove(QString key) override;

private:
    QString m_service;
    std::chrono::milliseconds m_timeout;
};

// The session token: in the credential store, or, while that does not answer, in a file only
// the user can read (0600) in the data folder.
//
// The file, when present, is the newest word: it holds the token written while the credential
// store was away, or nothing at all for a sign-out that could not reach it. Reading moves it into
// the credential store once that answers. A credential store that is missing or locked never
// causes a stored token to be deleted. token() is the value in memory, set at once by writeToken,
// so requests started right after a sign-in already carry it.
class TokenStore : public QObject {
    Q_OBJECT
public:
    static QString storageKey() { return QStringLiteral("vemra-token"); }

    // `secrets` may be null (no credential store at all).
    TokenStore(std::shared_ptr<SecretStore> secrets, QString dataDir, QObject* parent = nullptr);

    QString token() const { return m_token; }
    QString fallbackPath() const;

    QCoro::Task<std::optional<QString>> readToken();
    // A non-empty text stores it; nothing or an empty text deletes the stored token.
    QCoro::Task<void> writeToken(std::optional<QString> token);

Q_SIGNALS:
    void tokenChanged();

private:
    void setToken(const QString& token);
    bool writeFallback(const QString& content) const;
    std::optional<QString> readFallback() const;
    void removeFallback() const;

    std::shared_ptr<SecretStore> m_secrets;
    QString m_dataDir;
    QString m_token;
    quint64 m_writeSerial = 0;
};

} // namespace vemra::client::net
