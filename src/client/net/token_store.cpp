#include "net/token_store.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <qt6keychain/keychain.h>

#include <cstdio>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vemra::client::net {

namespace {

struct JobOutcome {
    bool finished = false;
    QKeychain::Error error = QKeychain::OtherError;
    QString text;
};

// Runs one keychain job to its end or to the time-out; the job is released either way.
QCoro::Task<JobOutcome> runJob(QKeychain::Job* rawJob, std::chrono::milliseconds timeout)
{
    std::unique_ptr<QKeychain::Job, void (*)(QKeychain::Job*)> job(rawJob, [](QKeychain::Job* j) { j->deleteLater(); });
    job->setAutoDelete(false);
    job->setInsecureFallback(false);

    auto outcome = std::make_shared<JobOutcome>();
    QObject::connect(job.get(), &QKeychain::Job::finished, job.get(), [outcome](QKeychain::Job* done) {
        outcome->finished = true;
        outcome->error = done->error();
        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done))
            outcome->text = read->textData();
    });
    job->start();
    // A backend may finish inside start(); then there is nothing left to wait for.
    if (!outcome->finished)
        co_await qCoro(job.get(), &QKeychain::Job::finished, timeout);
    co_return *outcome;
}

SecretStore::Status statusOf(const JobOutcome& outcome)
{
    if (!outcome.finished)
        return SecretStore::Status::Unavailable;
    switch (outcome.error) {
    case QKeychain::NoError:
        return SecretStore::Status::Ok;
    case QKeychain::EntryNotFound:
        return SecretStore::Status::NotFound;
    default:
        return SecretStore::Status::Unavailable;
    }
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service, std::chrono::milliseconds timeout)
    : m_service(std::move(service))
    , m_timeout(timeout)
{ }

QCoro::Task<SecretStore::ReadResult> KeychainSecretStore::read(QString key)
{
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    const JobOutcome outcome = co_await runJob(job, m_timeout);
    co_return ReadResult { statusOf(outcome), outcome.text };
}

QCoro::Task<SecretStore::Status> KeychainSecretStore::write(QString key, QString value)
{
    auto* job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(value);
    const JobOutcome outcome = co_await runJob(job, m_timeout);
    co_return statusOf(outcome);
}

QCoro::Task<SecretStore::Status> KeychainSecretStore::remove(QString key)
{
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    const JobOutcome outcome = co_await runJob(job, m_timeout);
    co_return statusOf(outcome);
}

TokenStore::TokenStore(std::shared_ptr<SecretStore> secrets, QString dataDir, QObject* parent)
    : QObject(parent)
    , m_secrets(std::move(secrets))
    , m_dataDir(std::move(dataDir))
{ }

QString TokenStore::fallbackPath() const
{
    return QDir(m_dataDir).filePath(storageKey());
}

void TokenStore::setToken(const QString& token)
{
    if (token == m_token)
        return;
    m_token = token;
    Q_EMIT tokenChanged();
}

bool TokenStore::writeFallback(const QString& content) const
{
    if (m_dataDir.isEmpty() || !QDir().mkpath(m_dataDir))
        return false;
    QSaveFile file(fallbackPath());
    if (!file.open(QIODevice::WriteOnly))
        return false;
#ifdef Q_OS_UNIX
    // The temporary file becomes the token file: restrict it before a byte is written.
    if (::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0) {
        file.cancelWriting();
        return false;
    }
#endif
    file.write(content.toUtf8());
    return file.commit();
}

std::optional<QString> TokenStore::readFallback() const
{
    if (m_dataDir.isEmpty())
        return std::nullopt;
    QFile file(fallbackPath());
    if (!file.exists())
        return std::nullopt;
#ifdef Q_OS_UNIX
    // A token planted by someone else would sign this user in to a stranger's account (and what
    // they then write would go there): only a regular file of this user's own is taken.
    struct stat info {};
    if (::lstat(QFile::encodeName(fallbackPath()).constData(), &info) != 0 || !S_ISREG(info.st_mode)
        || info.st_uid != ::geteuid()) {
        std::fprintf(stderr, "vemra: ignoring the token file %s: it is not a file of this user's own\n",
            qUtf8Printable(fallbackPath()));
        return std::nullopt;
    }
#endif
    // Repair a file whose mode was widened behind our back before reading a secret from it.
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if ((file.permissions() & ~(ownerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser)) != 0)
        file.setPermissions(ownerOnly);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.readAll()).trimmed();
}

void TokenStore::removeFallback() const
{
    if (!m_dataDir.isEmpty())
        QFile::remove(fallbackPath());
}

QCoro::Task<std::optional<QString>> TokenStore::readToken()
{
    QPointer<TokenStore> self(this);
    const quint64 serial = m_writeSerial;
    const QString key = storageKey();

    if (const std::optional<QString> pending = readFallback()) {
        // Newest word: hand it to the credential store if it answers now.
        if (m_secrets) {
            auto secrets = m_secrets;
            const SecretStore::Status moved
                = pending->isEmpty() ? co_await secrets->remove(key) : co_await secrets->write(key, *pending);
            if (!self)
                co_return pending->isEmpty() ? std::nullopt : pending;
            if (moved != SecretStore::Status::Unavailable && serial == m_writeSerial)
                removeFallback();
        }
        if (serial == m_writeSerial)
            setToken(*pending);
        if (pending->isEmpty())
            co_return std::nullopt;
        co_return pending;
    }

    if (!m_secrets)
        co_return std::nullopt;
    auto secrets = m_secrets;
    const SecretStore::ReadResult result = co_await secrets->read(key);
    if (!self)
        co_return std::nullopt;
    if (result.status != SecretStore::Status::Ok || result.value.isEmpty())
        co_return std::nullopt;
    if (serial == m_writeSerial)
        setToken(result.value);
    co_return result.value;
}

QCoro::Task<void> TokenStore::writeToken(std::optional<QString> token)
{
    QPointer<TokenStore> self(this);
    const QString value = token.value_or(QString());
    const quint64 serial = ++m_writeSerial;
    setToken(value);

    SecretStore::Status status = SecretStore::Status::Unavailable;
    if (m_secrets) {
        auto secrets = m_secrets;
        status
            = value.isEmpty() ? co_await secrets->remove(storageKey()) : co_await secrets->write(storageKey(), value);
        if (!self || serial != m_writeSerial)
            co_return; // a later write owns the outcome
    }
    if (status == SecretStore::Status::Unavailable) {
        // An empty file records a sign-out the credential store has not heard of yet.
        writeFallback(value);
    } else {
        removeFallback();
    }
}

} // namespace vemra::client::net
