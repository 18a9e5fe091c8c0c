/*
 * Checks where a session token is kept and which copy wins when the credential store comes and
 * goes. A restart is played by making another TokenStore over the same m_secrets and data folder,
 * so whatever the new one reads must have been saved by an earlier one or put there by the test.
 * Switching FakeSecretStore::available sends writes to the fallback file, and switching it back
 * lets the next readToken() settle the file with the credential store. The last test uses the real
 * keychain class instead of the fake.
 */
#include "test_main.h"
#include "net/token_store.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using vemra::client::net::KeychainSecretStore;
using vemra::client::net::SecretStore;
using vemra::client::net::TokenStore;

namespace {

// An in-memory credential store that can be switched off (locked / missing) and answers after
// a turn of the event loop, like a real one.
class FakeSecretStore final : public SecretStore {
public:
    // Tests fill and inspect this map directly, which lets them set up an older entry or see what
    // is stored without going through TokenStore.
    QMap<QString, QString> entries;
    bool available = true;
    int calls = 0;

    // The key is taken by value because the coroutine suspends before using it; a reference could
    // outlive the caller's string.
    QCoro::Task<ReadResult> read(QString key) override
    {
        ++calls;
        co_await QCoro::sleepFor(1ms);
        // Looked up after the pause, so what counts is the state when the call resumes.
        // Unavailable comes before NotFound because a locked store cannot say whether the entry
        // exists.
        if (!available)
            co_return ReadResult { Status::Unavailable, {} };
        if (!entries.contains(key))
            co_return ReadResult { Status::NotFound, {} };
        co_return ReadResult { Status::Ok, entries.value(key) };
    }
    QCoro::Task<Status> write(QString key, QString value) override
    {
        ++calls;
        co_await QCoro::sleepFor(1ms);
        if (!available)
            co_return Status::Unavailable;
        entries.insert(key, value);
        co_return Status::Ok;
    }
    QCoro::Task<Status> remove(QString key) override
    {
        ++calls;
        co_await QCoro::sleepFor(1ms);
        if (!available)
            co_return Status::Unavailable;
        // QMap::remove() returns how many entries it removed: 1 gives Ok, and 0, as on a second
        // removal, gives NotFound.
        co_return entries.remove(key) ? Status::Ok : Status::NotFound;
    }
};

} // namespace

class TestTokenStore : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Shared with the stores made by freshStore(), so its entries outlive any single TokenStore,
    // as a system credential store would outlive a run of the program.
    std::shared_ptr<FakeSecretStore> m_secrets;

    QString dataDir() const { return m_dir->filePath(u"data"_s); }
    std::unique_ptr<TokenStore> freshStore() { return std::make_unique<TokenStore>(m_secrets, dataDir()); }
    // A missing file gives a marker text, which keeps it apart from an empty file; the sign-out
    // test depends on that difference.
    QByteArray fileContent(const TokenStore& store)
    {
        QFile file(store.fallbackPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<absent>");
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_secrets = std::make_shared<FakeSecretStore>();
    }

    void keychainRoundTrip()
    {
        auto store = freshStore();
        QCoro::waitFor(store->writeToken(u"t1"_s));
        QCOMPARE(m_secrets->entries.value(TokenStore::storageKey()), u"t1"_s);
        QVERIFY(!QFile::exists(store->fallbackPath()));

        auto restarted = freshStore();
        // Constructing a store reads nothing: token() stays empty until readToken() has finished.
        QCOMPARE(restarted->token(), QString());
        QCOMPARE(QCoro::waitFor(restarted->readToken()), std::optional<QString>(u"t1"_s));
        QCOMPARE(restarted->token(), u"t1"_s);

        QCoro::waitFor(restarted->writeToken(std::nullopt));
        QVERIFY(m_secrets->entries.isEmpty());
        // The temporary store lives until the end of the full expression, so it is still there
        // while waitFor() runs its coroutine.
        QCOMPARE(QCoro::waitFor(freshStore()->readToken()), std::nullopt);
    }

    void emptyTextDeletes()
    {
        m_secrets->entries.insert(TokenStore::storageKey(), u"t1"_s);
        auto store = freshStore();
        // Written without reading first: the delete has to reach the credential store even though
        // this instance never learned of the old token.
        QCoro::waitFor(store->writeToken(u""_s));
        QVERIFY(m_secrets->entries.isEmpty());
        QCOMPARE(store->token(), QString());
    }

    // Requests started right after a sign-in must already carry the token.
    void tokenInMemoryAtOnce()
    {
        auto store = freshStore();
        // A QCoro task runs at once up to its first suspension, so the token must be set before
        // that point. The fake store is still in its pause when the next line looks.
        auto pending = store->writeToken(u"t1"_s);
        QCOMPARE(store->token(), u"t1"_s);
        // Lets the write finish while the store it works on still exists.
        QCoro::waitFor(std::move(pending));
    }

    // A locked or missing credential store at start: nothing comes back, and nothing is lost.
    void lockedAtStartLosesNothing()
    {
        m_secrets->entries.insert(TokenStore::storageKey(), u"kept"_s);
        m_secrets->available = false;
        auto store = freshStore();
        QCOMPARE(QCoro::waitFor(store->readToken()), std::nullopt);
        // A failed read must not be taken for an empty store: the entry stays, and no fallback
        // file is made that could later override it.
        QCOMPARE(m_secrets->entries.value(TokenStore::storageKey()), u"kept"_s);
        QVERIFY(!QFile::exists(store->fallbackPath()));

        m_secrets->available = true;
        QCOMPARE(QCoro::waitFor(freshStore()->readToken()), std::optional<QString>(u"kept"_s));
    }

    void fileFallbackWhileUnavailable()
    {
        m_secrets->available = false;
        auto store = freshStore();
        QCoro::waitFor(store->writeToken(u"t2"_s));
        QCOMPARE(fileContent(*store), QByteArray("t2"));
#ifdef Q_OS_UNIX
        QCOMPARE(QFile::permissions(store->fallbackPath()),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
#endif
        // Still locked on the next start: the file serves.
        QCOMPARE(QCoro::waitFor(freshStore()->readToken()), std::optional<QString>(u"t2"_s));
        // Reading from the file leaves it in place while the credential store is locked, since it
        // is the only copy of the token.
        QVERIFY(QFile::exists(store->fallbackPath()));

        // Back again: the token moves into the credential store and the file goes.
        m_secrets->available = true;
        QCOMPARE(QCoro::waitFor(freshStore()->readToken()), std::optional<QString>(u"t2"_s));
        // The move is done by readToken() itself; no write was asked for after the store came
        // back.
        QCOMPARE(m_secrets->entries.value(TokenStore::storageKey()), u"t2"_s);
        QVERIFY(!QFile::exists(store->fallbackPath()));
    }

    // The file is newer than what the credential store still holds from before.
    void fallbackFileWinsOverOlderEntry()
    {
        m_secrets->entries.insert(TokenStore::storageKey(), u"old"_s);
        m_secrets->available = false;
        // After this the entry still says "old" and the file says "new". The next read has to
        // return "new" and also overwrite the entry, or the old token would return once the file
        // was gone.
        QCoro::waitFor(freshStore()->writeToken(u"new"_s));
        m_secrets->available = true;
        QCOMPARE(QCoro::waitFor(freshStore()->readToken()), std::optional<QString>(u"new"_s));
        QCOMPARE(m_secrets->entries.value(TokenStore::storageKey()), u"new"_s);
    }

    // A sign-out the credential store could not hear of must not be undone by its old entry.
    void signOutWhileUnavailableSticks()
    {
        m_secrets->entries.insert(TokenStore::storageKey(), u"old"_s);
        m_secrets->available = false;
        auto store = freshStore();
        QCoro::waitFor(store->writeToken(std::nullopt));
        // The file exists but is empty, which records the sign-out. Were it missing, the next
        // start with the store back would find "old" and sign the user in again.
        QCOMPARE(fileContent(*store), QByteArray());
        QCOMPARE(QCoro::waitFor(freshStore()->readToken()), std::nullopt);

        m_secrets->available = true;
        QCOMPARE(QCoro::waitFor(freshStore()->readToken()), std::nullopt);
        // Once the store answers again, the read carries out the delayed delete and then drops the
        // empty file, which has done its work.
        QVERIFY(m_secrets->entries.isEmpty());
        QVERIFY(!QFile::exists(store->fallbackPath()));
    }

    void widenedFileIsTightened()
    {
#ifndef Q_OS_UNIX
        QSKIP("POSIX modes only");
#endif
        m_secrets->available = false;
        auto store = freshStore();
        QCoro::waitFor(store->writeToken(u"t3"_s));
        // Adds read rights for the group and for others to a file that was written for its owner
        // alone.
        QFile::setPermissions(store->fallbackPath(),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser
                | QFileDevice::ReadOther | QFileDevice::ReadGroup);
        // Wider rights do not make the token unusable: the read returns it and narrows the file's
        // mode on the way.
        QCOMPARE(QCoro::waitFor(freshStore()->readToken()), std::optional<QString>(u"t3"_s));
        QVERIFY(!(QFile::permissions(store->fallbackPath()) & (QFileDevice::ReadOther | QFileDevice::ReadGroup)));
    }

    // A token file that is not this user's own regular file is never used.
    void foreignTokenFileIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("another user's file") << u"owner"_s;
        QTest::newRow("a link to a file") << u"link"_s;
    }
    void foreignTokenFileIsRefused()
    {
#ifndef Q_OS_UNIX
        QSKIP("POSIX owners only");
#else
        QFETCH(QString, kind);
        // With no credential store, the file is the only possible source, so the result depends on
        // it alone.
        TokenStore store(nullptr, dataDir());
        QCoro::waitFor(store.writeToken(u"planted"_s));
        // A control: the untouched file is accepted, so the refusal at the end can only come from
        // the change made in between.
        QCOMPARE(QCoro::waitFor(TokenStore(nullptr, dataDir()).readToken()), std::optional<QString>(u"planted"_s));
        if (kind == u"owner"_s) {
            // Skips just this data row; the link row needs no special rights and still runs.
            if (::geteuid() != 0)
                QSKIP("giving a file to another user needs root");
            QCOMPARE(::chown(QFile::encodeName(store.fallbackPath()).constData(), 65534, 65534), 0);
        } else {
            // The link leads to the same file with the same owner and content, so following it
            // would give "planted". The refusal has to come from the path being a link.
            const QString target = m_dir->filePath(u"elsewhere"_s);
            QVERIFY(QFile::rename(store.fallbackPath(), target));
            QVERIFY(QFile::link(target, store.fallbackPath()));
        }
        QCOMPARE(QCoro::waitFor(TokenStore(nullptr, dataDir()).readToken()), std::nullopt);
#endif
    }

    void noCredentialStoreAtAll()
    {
        TokenStore store(nullptr, dataDir());
        QCoro::waitFor(store.writeToken(u"t4"_s));
        QCOMPARE(fileContent(store), QByteArray("t4"));
        TokenStore again(nullptr, dataDir());
        QCOMPARE(QCoro::waitFor(again.readToken()), std::optional<QString>(u"t4"_s));
        // Signing out has to work without a credential store too; the next instance must find no
        // token.
        QCoro::waitFor(again.writeToken(std::nullopt));
        QCOMPARE(QCoro::waitFor(TokenStore(nullptr, dataDir()).readToken()), std::nullopt);
    }

    // The real QtKeychain backend with no session bus to talk to must answer "unavailable"
    // (never "not found") and must do so without hanging.
    void realKeychainWithoutSessionBus()
    {
        // Points the bus address at a socket that does not exist in the temporary folder. It is
        // set before the keychain object is made and stays set for the process, which affects no
        // other test because this one runs last.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + m_dir->filePath(u"no-bus"_s).toUtf8());
        KeychainSecretStore keychain(u"vemra-test"_s, 3000ms);
        const auto result = QCoro::waitFor(keychain.read(TokenStore::storageKey()));
        // Cast to int so that a failed comparison prints the two values.
        QCOMPARE(int(result.status), int(SecretStore::Status::Unavailable));
        QCOMPARE(int(QCoro::waitFor(keychain.write(TokenStore::storageKey(), u"x"_s))),
            int(SecretStore::Status::Unavailable));
    }
};

VEMRA_TEST_GUILESS_MAIN(TestTokenStore)
#include "tst_token_store.moc"
