#include "quick_items.h"
#include "service_clients.h"
#include "service_support.h"
#include "state/app_store.h"
#include "test_main.h"
#include "user_window.h"
#include "views_plugin.h"

#include <QRegularExpression>
#include <QTest>

using namespace vemra::client;
using namespace vemra::client::e2e;
using namespace vemra::client::net::test;

// The main screen in real windows against the local service: A's window made narrow and wide again
// while a text channel is open (the compact screen starts on the server list, the wide one comes
// back); A's settings switch the language (the main screen's own texts turn English, seen on a
// picture), rename A (B, a member of A's server, sees the new name live) and store the close
// behaviour.
class TestE2eMainScreen : public QObject {
    Q_OBJECT

    TwoUserWindows m_users;
    UserWindow& m_a = m_users.a;
    UserWindow& m_b = m_users.b;
    const QString m_pictures = QStringLiteral("e2e_main_screen");
    SharedServer m_shared;

    void resizeA(int width)
    {
        m_a.view->resize(width, 800);
        QTRY_COMPARE(m_a.view->rootObject()->width(), qreal(width));
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_users.start();
        if (QTest::currentTestFailed())
            return;
        m_shared = shareServer(*m_a.root, *m_b.root, QStringLiteral("Клуб"));
    }
    void cleanupTestCase() { m_users.stop(); }

    void narrowAndBackWithATextChannelOpen()
    {
        AppStore* store = m_a.root->store();
        store->setActiveServer(m_shared.serverId);
        QTRY_COMPARE(store->state().activeRoom, m_shared.textChannelId);
        QTRY_VERIFY(m_a.find(named(QStringLiteral("chatView"))) || m_a.find(named(QStringLiteral("contentView"))));
        m_a.save(m_pictures, QStringLiteral("wide_ru"));

        resizeA(700);
        QTRY_VERIFY(m_a.find(named(QStringLiteral("compactScreen"))));
        QCOMPARE(store->state().activeRoom, QString());
        QCOMPARE(store->state().activeServerId, QString());
        QTRY_VERIFY(m_a.find(named(QStringLiteral("compactServer_") + m_shared.serverId)));
        testing::saveWindowPicture(*m_a.view, m_pictures, QStringLiteral("compact_ru"));

        // A channel opened in the compact screen covers it; back to wide, the wide screen shows it.
        m_a.click(named(QStringLiteral("compactServer_") + m_shared.serverId), "the server's row");
        m_a.click(named(QStringLiteral("compactChannel_") + m_shared.textChannelId), "the text channel");
        QTRY_COMPARE(store->state().activeRoom, m_shared.textChannelId);
        resizeA(1280);
        QTRY_VERIFY(m_a.find(named(QStringLiteral("mainScreen"))));
        QVERIFY(!m_a.find(named(QStringLiteral("compactScreen"))));
        QCOMPARE(store->state().activeRoom, m_shared.textChannelId);
    }

    void settingsLanguageNicknameAndClose()
    {
        AppStore* store = m_a.root->store();
        m_a.click(named(QStringLiteral("settingsButton")), "the gear");
        QTRY_VERIFY(m_a.find(named(QStringLiteral("settingsBox"))));
        m_a.click(named(QStringLiteral("settingsTab_interface")), "the interface tab");
        m_a.click(named(QStringLiteral("language_en")), "English");
        QTRY_COMPARE(store->state().language, QStringLiteral("en"));
        m_a.click(named(QStringLiteral("closeToExit")), "exit on close");
        QCOMPARE(store->state().closeBehavior, QStringLiteral("exit"));

        // The new name, seen by B in the server's member list.
        m_a.click(named(QStringLiteral("settingsTab_account")), "the account tab");
        QVERIFY(m_a.activate());
        m_a.click(named(QStringLiteral("nicknameField")), "the nickname field");
        QTRY_VERIFY(m_a.find(named(QStringLiteral("nicknameField")))->hasActiveFocus());
        QTest::keyClick(m_a.view.get(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(m_a.view.get(), Qt::Key_Delete);
        m_a.type(QStringLiteral("Alisa"));
        QCOMPARE(
            m_a.find(named(QStringLiteral("nicknameField")))->property("text").toString(), QStringLiteral("Alisa"));
        QTest::keyClick(m_a.view.get(), Qt::Key_Return);
        QTRY_COMPARE(store->state().currentUser->name, QStringLiteral("Alisa"));
        const QString aId = store->state().currentUser->id;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const auto members = m_b.root->store()->state().serverMembers->value(m_shared.serverId);
                if (!members)
                    return false;
                for (const MemberRecord& m : *members)
                    if (m.id == aId)
                        return m.name == QStringLiteral("Alisa");
                return false;
            }(),
            10000);

        m_a.click(named(QStringLiteral("settingsClose")), "the close button");
        QTRY_VERIFY(!m_a.find(named(QStringLiteral("settingsBox"))));
        m_a.save(m_pictures, QStringLiteral("wide_en"));
        // The main screen's own texts are English: no Cyrillic outside what users named.
        const QStringList shown = textsBelow(m_a.find(named(QStringLiteral("mainScreen"))));
        const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
        // What users named: servers and people (and their tiles' first letters), channels.
        const QStringList userData { QStringLiteral("Клуб"), QStringLiteral("КЛ"), QStringLiteral("Мой сервер"),
            QStringLiteral("МО"), QStringLiteral("общий"), QStringLiteral("Голосовой"), QStringLiteral("Алиса"),
            QStringLiteral("Борис"), QStringLiteral("БО") };
        for (const QString& text : shown) {
            if (!text.contains(cyrillic))
                continue;
            const bool named = std::any_of(
                userData.begin(), userData.end(), [&](const QString& word) { return text.contains(word); });
            QVERIFY2(named, qPrintable(text));
        }
        resizeA(700);
        QTRY_VERIFY(m_a.find(named(QStringLiteral("compactScreen"))));
        testing::saveWindowPicture(*m_a.view, m_pictures, QStringLiteral("compact_en"));
        resizeA(1280);
    }
};

VEMRA_TEST_MAIN(TestE2eMainScreen)
#include "tst_e2e_main_screen.moc"
