#include "state/key_value_storage.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <atomic>

Q_LOGGING_CATEGORY(lcStorage, "vemra.client.storage", QtInfoMsg)

namespace vemra::client {

namespace {

QString nextConnectionName()
{
    static std::atomic<int> counter { 0 };
    return QStringLiteral("vemra-kv-%1").arg(++counter);
}

// SQLITE_CORRUPT and SQLITE_NOTADB: the file is not (any more) a readable database. A full disk or
// a missing right is something else, and never a reason to move the file away.
bool damaged(const QSqlError& error)
{
    const QString code = error.nativeErrorCode();
    return code == QLatin1String("11") || code == QLatin1String("26");
}

} // namespace

QString SqliteKeyValueStorage::fileName(const QString& dataDir)
{
    return QDir(dataDir).filePath(QStringLiteral("storage.sqlite"));
}

SqliteKeyValueStorage::SqliteKeyValueStorage(const QString& dataDir)
    : m_connection(nextConnectionName())
{
    QDir().mkpath(dataDir);
    const QString path = fileName(dataDir);
    const OpenResult result = open(path);
    if (result == OpenResult::Damaged) {
        // A damaged file would otherwise leave every later start without persistence: it is kept
        // aside for a look and a fresh one takes its place. The session survives (the token is
        // not in this file); the held state comes back from the service.
        const QString aside
            = path + QStringLiteral(".broken-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        QSqlDatabase::removeDatabase(m_connection);
        m_connection = nextConnectionName();
        QFile::remove(aside);
        const bool moved = QFile::rename(path, aside);
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
        qCWarning(lcStorage).noquote() << "the storage file" << path << "was damaged;"
                                       << (moved ? QStringLiteral("kept as ") + aside : QStringLiteral("removed"))
                                       << "and started anew";
        if (!moved)
            QFile::remove(path);
        m_rebuilt = open(path) == OpenResult::Open;
        m_open = m_rebuilt;
    } else {
        m_open = result == OpenResult::Open;
    }
    if (!m_open)
        qCWarning(lcStorage).noquote() << "the storage file" << path << "cannot be opened: nothing will be kept";
}

SqliteKeyValueStorage::OpenResult SqliteKeyValueStorage::open(const QString& path)
{
    // The file holds direct messages: only its owner may read it. SQLite gives its journal files
    // the same mode.
    QFile file(path);
    if (file.exists() || file.open(QIODevice::WriteOnly))
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.close();

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(path);
    // Only this process writes the file; a short wait keeps a locked file from stalling the UI.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=200"));
    if (!db.open())
        return damaged(db.lastError()) ? OpenResult::Damaged : OpenResult::Failed;
    // WAL with NORMAL sync: a crash never tears a committed write, and writes stay cheap.
    const QString statements[] = {
        QStringLiteral("PRAGMA journal_mode=WAL"),
        QStringLiteral("PRAGMA synchronous=NORMAL"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)"),
        QStringLiteral("SELECT count(*) FROM kv"),
    };
    for (const QString& statement : statements) {
        QSqlQuery query(db);
        if (!query.exec(statement)) {
            const bool isDamaged = damaged(query.lastError());
            query.finish();
            db.close();
            return isDamaged ? OpenResult::Damaged : OpenResult::Failed;
        }
    }
    return OpenResult::Open;
}

SqliteKeyValueStorage::~SqliteKeyValueStorage()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

std::optional<QString> SqliteKeyValueStorage::get(const QString& key)
{
    if (!m_open)
        return std::nullopt;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT value FROM kv WHERE key = ?"));
    query.addBindValue(key);
    if (!query.exec() || !query.next())
        return std::nullopt;
    return query.value(0).toString();
}

bool SqliteKeyValueStorage::set(const QString& key, const QString& value)
{
    return write(key, value, QStringLiteral("INSERT OR REPLACE INTO kv (key, value) VALUES (?, ?)"));
}

// The bytes go in as a blob and SQLite reinterprets them as text in the file's own encoding
// (UTF-8), so the row is the same TEXT value set() would store, without a UTF-16 detour.
bool SqliteKeyValueStorage::setUtf8(const QString& key, const QByteArray& utf8)
{
    return write(key, utf8, QStringLiteral("INSERT OR REPLACE INTO kv (key, value) VALUES (?, CAST(? AS TEXT))"));
}

bool SqliteKeyValueStorage::write(const QString& key, const QVariant& value, const QString& statement)
{
    if (!m_open)
        return false;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction())
        return false;
    QSqlQuery query(db);
    query.prepare(statement);
    query.addBindValue(key);
    query.addBindValue(value);
    if (!query.exec()) {
        query.finish();
        db.rollback();
        return false;
    }
    query.finish();
    if (!db.commit()) {
        db.rollback();
        return false;
    }
    return true;
}

bool SqliteKeyValueStorage::remove(const QString& key)
{
    if (!m_open)
        return false;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery query(db);
    query.prepare(QStringLiteral("DELETE FROM kv WHERE key = ?"));
    query.addBindValue(key);
    return query.exec();
}

std::optional<QString> SafeStorage::get(const QString& key) noexcept
{
    if (!m_backend)
        return std::nullopt;
    try {
        return m_backend->get(key);
    } catch (...) {
        return std::nullopt;
    }
}

void SafeStorage::set(const QString& key, const QString& value) noexcept
{
    if (!m_backend)
        return;
    try {
        m_backend->set(key, value);
    } catch (...) {
        // A full or unavailable storage only lets the stored copy fall behind.
    }
}

bool SafeStorage::setUtf8(const QString& key, const QByteArray& utf8) noexcept
{
    if (!m_backend)
        return true;
    try {
        return m_backend->setUtf8(key, utf8);
    } catch (...) {
        return false;
    }
}

void SafeStorage::remove(const QString& key) noexcept
{
    if (!m_backend)
        return;
    try {
        m_backend->remove(key);
    } catch (...) { }
}

} // namespace vemra::client
