#pragma once

// Persistent key-value storage: one text value per key.
//
// SqliteKeyValueStorage keeps the values in one SQLite table (WAL journal) in the data folder it
// is given, in a file only its owner may read; every write is one transaction, so a crash mid-write
// leaves the previous value. A damaged file is moved aside and a fresh one started.
// SafeStorage is what the rest of the client uses: it never throws, it only answers "nothing
// stored" for a failed read and drops a failed write (telling the caller of the one that counts).

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <optional>

namespace vemra::client {

class KeyValueStorage {
public:
    virtual ~KeyValueStorage() = default;
    // nullopt when the key holds nothing; failures may throw or answer nullopt.
    virtual std::optional<QString> get(const QString& key) = 0;
    // false when the storage did not take the write.
    virtual bool set(const QString& key, const QString& value) = 0;
    // The same write from UTF-8 text; a backend that stores UTF-8 anyway can skip the conversion.
    virtual bool setUtf8(const QString& key, const QByteArray& utf8) { return set(key, QString::fromUtf8(utf8)); }
    virtual bool remove(const QString& key) = 0;
};

class SqliteKeyValueStorage final : public KeyValueStorage {
public:
    // Opens (creating when needed) the storage file in `dataDir`. A storage that could not be
    // opened fails every operation.
    explicit SqliteKeyValueStorage(const QString& dataDir);
    ~SqliteKeyValueStorage() override;
    SqliteKeyValueStorage(const SqliteKeyValueStorage&) = delete;
    SqliteKeyValueStorage& operator=(const SqliteKeyValueStorage&) = delete;

    static QString fileName(const QString& dataDir);
    bool isOpen() const { return m_open; }
    // The file found at start was damaged and this storage started anew.
    bool rebuilt() const { return m_rebuilt; }

    std::optional<QString> get(const QString& key) override;
    bool set(const QString& key, const QString& value) override;
    bool setUtf8(const QString& key, const QByteArray& utf8) override;
    bool remove(const QString& key) override;

private:
    enum class OpenResult { Open, Damaged, Failed };
    OpenResult open(const QString& path);
    bool write(const QString& key, const QVariant& value, const QString& statement);

    QString m_connection;
    bool m_open = false;
    bool m_rebuilt = false;
};

class SafeStorage {
public:
    explicit SafeStorage(KeyValueStorage* backend)
        : m_backend(backend)
    { }

    std::optional<QString> get(const QString& key) noexcept;
    void set(const QString& key, const QString& value) noexcept;
    // false when the write was dropped (a storage without a backend keeps nothing and says true).
    bool setUtf8(const QString& key, const QByteArray& utf8) noexcept;
    void remove(const QString& key) noexcept;

private:
    KeyValueStorage* m_backend;
};

} // namespace vemra::client
