#include "state/key_value_storage.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <atomic>

namespace vemra::client {

namespace {

QString nextConnectionName()
{
    static std::atomic<int> counter { 0 };
    return QStringLiteral("vemra-kv-%1").arg(++counter);
}

bool exec(QSqlDatabase& db, const QString& statement)
{
    QSqlQuery query(db);
    return query.exec(statement);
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
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(fileName(dataDir));
    // Only this process writes the file; a short wait keeps a locked file from stalling the UI.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=200"));
    if (!db.open())
        return;
    // WAL with NORMAL sync: a crash never tears a committed write, and writes stay cheap.
    m_open = exec(db, QStringLiteral("PRAGMA journal_mode=WAL"))
        && exec(db, QStringLiteral("PRAGMA synchronous=NORMAL"))
        && exec(
            db, QStringLiteral("CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)"));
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

void SafeStorage::setUtf8(const QString& key, const QByteArray& utf8) noexcept
{
    if (!m_backend)
        return;
    try {
        m_backend->setUtf8(key, utf8);
    } catch (...) {
        // As for set().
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
