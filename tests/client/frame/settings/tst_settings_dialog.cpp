// The settings screen in the root view against the local service: opened from the user panel's
// gear, each tab driven as a user would (the nickname with its refusals, the avatar through the
// picker, frames, banner, sign-out; close behaviour, autostart and language; the privacy policies)
// and what reached the service and the store. Pictures of every tab in both languages go to the
// test artefacts.

#include "devservice_process.h"
#include "frame/client_root.h"
#include "net/token_store.h"
#include "qml_window.h"
#include "service_clients.h"
#include "service_support.h"
#include "state/app_store.h"
#include "test_main.h"
#include "views_plugin.h"

#include <QImage>
#include <QNetworkProxy>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

using namespace vemra::client;
using namespace vemra::client::testing;
using namespace vemra::client::net::test;

namespace {

// Every toast pushed while it lives, in order.
class ToastLog {
public:
    explicit ToastLog(AppStore* store)
    {
        m_connection = QObject::connect(store, &AppStore::changed, [this](const AppState& old, const AppState& now) {
            for (const ToastRecord& toast : *now.toasts) {
                const bool known = std::any_of(old.toasts->begin(), old.toasts->end(),
                    [&](const ToastRecord& seen) { return seen.id == toast.id; });
                if (!known)
                    texts << toast.text;
            }
        });
    }
    ~ToastLog() { QObject::disconnect(m_connection); }
    QStringList texts;

private:
    QMetaObject::Connection m_connection;
};

QVariant read(QObject* object, const char* name)
{
    return object ? object->property(name) : QVariant();
}

} // namespace

class TestSettingsDialog : public QObject {
    Q_OBJECT
    DevServiceProcess m_service;
    SignedInAccounts account { m_service };

    // Opens the dialog from the gear and answers its model.
    static QObject* openSettings(QmlWindow& view)
    {
        view.click(QStringLiteral("settingsButton"));
        if (!QTest::qWaitFor([&] { return view.shown(QStringLiteral("settingsBox")); }))
            return nullptr;
        return view.item->findChild<QObject*>(QStringLiteral("settingsModel"));
    }

    // Scrolls the open tab so that the named item is in view.
    static void scrollTo(QmlWindow& view, const QString& name)
    {
        QQuickItem* page = view.find(QStringLiteral("settingsPage"));
        QQuickItem* target = view.find(name);
        QVERIFY(page && target);
        auto* content = page->property("contentItem").value<QQuickItem*>();
        const QPointF at = target->mapToItem(content, QPointF(0, 0));
        page->setProperty("contentY", qMax(0.0, at.y() - 20));
    }

    static void replaceNickname(QmlWindow& view, const QString& text)
    {
        view.click(QStringLiteral("nicknameField"));
        QTest::keyClick(&view.window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&view.window, Qt::Key_Delete);
        view.type(text);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        QString error;
        QVERIFY2(m_service.start(&error), qPrintable(error));
    }

    // The account tab: the nickname's refusals and its save (busy while it runs), the frame
    // chooser (the worn frame sent again), the banner and the avatar through the picker, the
    // version line; reopening starts on the first tab; sign-out ends the session.
    void accountTab_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("ru") << "ru";
        QTest::newRow("en") << "en";
    }
    void accountTab()
    {
        QFETCH(QString, language);
        auto me = account("acct");
        me->root->setLanguage(language);
        AppStore* store = me->root->store();
        ToastLog toasts(store);
        QmlWindow view(QStringLiteral("settings"));
        QVERIFY(view.load(me->root.get(), "Main { }", QSize(1100, 760)));
        QTRY_VERIFY(view.shown(QStringLiteral("settingsButton")));

        QObject* settings = openSettings(view);
        QVERIFY(settings);
        // The sound tab comes first and the dialog opens on it; the account is one click away.
        QVERIFY(view.shown(QStringLiteral("settingsTab_sound")));
        QTRY_VERIFY(view.shown(QStringLiteral("soundSettingsTab")));
        view.click(QStringLiteral("settingsTab_account"));
        QTRY_VERIFY(view.shown(QStringLiteral("accountTab")));
        QCOMPARE(view.text(QStringLiteral("nicknameField")), me->name());
        QVERIFY(!view.find(QStringLiteral("saveNickname"))->isEnabled()); // the current name
        QCOMPARE(view.text(QStringLiteral("userId")), me->id());
        QVERIFY(view.text(QStringLiteral("versionLine")).contains(QStringLiteral("v") + me->root->version()));
        view.grab(QStringLiteral("settings_account_") + language);

        // One character: refused, nothing sent.
        replaceNickname(view, QStringLiteral("a"));
        QVERIFY(view.find(QStringLiteral("saveNickname"))->isEnabled());
        view.key(Qt::Key_Return);
        QCOMPARE(toasts.texts, QStringList { QStringLiteral("Ник должен быть от 2 до 24 символов") });
        QVERIFY(!read(settings, "busy").toBool());

        // Blanks around two letters: the two letters are saved; the buttons wait meanwhile.
        // Nicknames are unique on the service: one per run.
        const QString nickname = QStringLiteral("Zq") + language;
        replaceNickname(view, QStringLiteral("  ") + nickname + QStringLiteral("  "));
        view.click(QStringLiteral("saveNickname"));
        QVERIFY(read(settings, "busy").toBool());
        QVERIFY(!view.find(QStringLiteral("saveNickname"))->isEnabled());
        QVERIFY(!view.find(QStringLiteral("frame_gold"))->isEnabled());
        QVERIFY(!view.find(QStringLiteral("resetAvatar"))->isEnabled());
        QVERIFY(view.shown(QStringLiteral("busyGlow")));
        // The service's event may bring the new name before its answer: the toast ends the action.
        QTRY_VERIFY(toasts.texts.contains(QStringLiteral("Ник обновлён")));
        QCOMPARE(store->state().currentUser->name, nickname);
        QVERIFY(!read(settings, "busy").toBool());
        QVERIFY(!view.shown(QStringLiteral("busyGlow")));

        // The unchanged name: Enter sends nothing.
        replaceNickname(view, nickname);
        QVERIFY(!view.find(QStringLiteral("saveNickname"))->isEnabled());
        const int told = toasts.texts.size();
        view.key(Qt::Key_Return);
        QVERIFY(!read(settings, "busy").toBool());
        QCOMPARE(toasts.texts.size(), told);

        // A frame, then the same frame again: both go to the service and both are confirmed.
        view.click(QStringLiteral("frame_gold"));
        QTRY_COMPARE(store->state().currentUser->avatarFrame, QStringLiteral("gold"));
        QTRY_VERIFY(view.find(QStringLiteral("frame_gold"))->isEnabled());
        view.click(QStringLiteral("frame_gold"));
        QTRY_COMPARE(toasts.texts.count(QStringLiteral("Рамка применена")), 2);

        // The avatar through the camera: the picker asks for a file; the prepared picture is sent.
        QTemporaryDir files;
        QImage picture(600, 300, QImage::Format_RGB32);
        picture.fill(QColor(0x33, 0x99, 0xcc));
        const QString picturePath = files.filePath(QStringLiteral("me.png"));
        QVERIFY(picture.save(picturePath));
        QObject* avatarPicker = view.item->findChild<QObject*>(QStringLiteral("avatarPicker"));
        QVERIFY(avatarPicker);
        view.click(QStringLiteral("changeAvatar"));
        QTRY_VERIFY(read(avatarPicker, "waiting").toBool());
        QMetaObject::invokeMethod(avatarPicker, "fileChosen", Q_ARG(QUrl, QUrl::fromLocalFile(picturePath)));
        QTRY_VERIFY(toasts.texts.contains(QStringLiteral("Аватарка обновлена")));
        QVERIFY(store->state().currentUser->avatar.startsWith(QStringLiteral("data:image/jpeg")));
        const QImage sent = QImage::fromData(
            QByteArray::fromBase64(store->state().currentUser->avatar.section(QLatin1Char(','), 1).toLatin1()));
        QCOMPARE(sent.size(), QSize(256, 128));

        // A file that is no picture: its own failure text, nothing sent.
        const QString textPath = files.filePath(QStringLiteral("notes.png"));
        {
            QFile notes(textPath);
            QVERIFY(notes.open(QIODevice::WriteOnly));
            notes.write("not a picture");
        }
        QMetaObject::invokeMethod(avatarPicker, "pickImage", Q_ARG(int, 256));
        QMetaObject::invokeMethod(avatarPicker, "fileChosen", Q_ARG(QUrl, QUrl::fromLocalFile(textPath)));
        QTRY_VERIFY(toasts.texts.contains(QStringLiteral("Неподдерживаемый формат изображения")));

        // The banner: made from the picture at 680 wide at most, then reset.
        QObject* bannerPicker = view.item->findChild<QObject*>(QStringLiteral("bannerPicker"));
        QVERIFY(bannerPicker);
        scrollTo(view, QStringLiteral("bannerPreview"));
        QVERIFY(!view.find(QStringLiteral("resetBanner"))->isEnabled());
        QMetaObject::invokeMethod(bannerPicker, "pickImage", Q_ARG(int, 680));
        QMetaObject::invokeMethod(bannerPicker, "fileChosen", Q_ARG(QUrl, QUrl::fromLocalFile(picturePath)));
        QTRY_VERIFY(toasts.texts.contains(QStringLiteral("Баннер обновлён")));
        QVERIFY(store->state().currentUser->banner.startsWith(QStringLiteral("data:image/jpeg")));
        QTRY_VERIFY(view.find(QStringLiteral("resetBanner"))->isEnabled());
        view.grab(QStringLiteral("settings_account_changed_") + language);
        view.click(QStringLiteral("resetBanner"));
        QTRY_VERIFY2(toasts.texts.contains(QStringLiteral("Баннер сброшен")), qPrintable(toasts.texts.join(u'|')));
        QCOMPARE(store->state().currentUser->banner, QString());

        // The avatar enlarged, and Escape closes the layer before the dialog.
        scrollTo(view, QStringLiteral("accountAvatar"));
        view.click(QStringLiteral("accountAvatar"));
        QTRY_VERIFY(view.shown(QStringLiteral("enlargedAvatar")));
        view.grab(QStringLiteral("settings_avatar_enlarged_") + language);
        view.key(Qt::Key_Escape);
        QTRY_VERIFY(!view.shown(QStringLiteral("enlargedAvatar")));
        QVERIFY(view.shown(QStringLiteral("settingsBox")));

        // Reopened on another tab: it starts on the first one again.
        view.click(QStringLiteral("settingsTab_security"));
        QTRY_VERIFY(view.shown(QStringLiteral("securityTab")));
        view.click(QStringLiteral("settingsClose"));
        QTRY_VERIFY(!view.shown(QStringLiteral("settingsBox")));
        QVERIFY(openSettings(view));
        QTRY_VERIFY(view.shown(QStringLiteral("soundSettingsTab")));
        view.click(QStringLiteral("settingsTab_account"));
        QTRY_VERIFY(view.shown(QStringLiteral("accountTab")));

        scrollTo(view, QStringLiteral("signOut"));
        view.grab(QStringLiteral("settings_account_end_") + language);
        // Sign-out: the stored session goes, nobody is signed in, the dialog is gone.
        view.click(QStringLiteral("signOut"));
        QTRY_VERIFY(!store->state().currentUser);
        QVERIFY(me->root->tokens()->token().isEmpty());
        QTRY_VERIFY(!view.shown(QStringLiteral("settingsBox")));
    }

    // The interface tab: the close behaviour and autostart stored; the language turns the dialog
    // and the screen behind it English at once.
    void interfaceTab()
    {
        auto me = account("face");
        AppStore* store = me->root->store();
        QmlWindow view(QStringLiteral("settings"));
        QVERIFY(view.load(me->root.get(), "Main { }", QSize(1100, 760)));
        QTRY_VERIFY(view.shown(QStringLiteral("settingsButton")));
        QVERIFY(openSettings(view));
        view.click(QStringLiteral("settingsTab_interface"));
        QTRY_VERIFY(view.shown(QStringLiteral("interfaceTab")));
        QVERIFY(
            view.texts(QStringLiteral("closeToTray")).join(QLatin1Char(' ')).contains(QStringLiteral("Сейчас так")));
        QVERIFY(
            !view.texts(QStringLiteral("closeToExit")).join(QLatin1Char(' ')).contains(QStringLiteral("Сейчас так")));
        view.grab(QStringLiteral("settings_interface_ru"));

        view.click(QStringLiteral("closeToExit"));
        QCOMPARE(store->state().closeBehavior, QStringLiteral("exit"));
        QTRY_VERIFY(
            view.texts(QStringLiteral("closeToExit")).join(QLatin1Char(' ')).contains(QStringLiteral("Сейчас так")));
        view.click(QStringLiteral("autostartSwitch"));
        QCOMPARE(store->state().autostart, true);
        view.click(QStringLiteral("autostartSwitch"));
        QCOMPARE(store->state().autostart, false);

        view.click(QStringLiteral("language_en"));
        QCOMPARE(store->state().language, QStringLiteral("en"));
        QTRY_COMPARE(view.text(QStringLiteral("settingsTab_interface")), QStringLiteral("Interface"));
        QVERIFY(view.texts(QStringLiteral("closeToExit")).join(QLatin1Char(' ')).contains(QStringLiteral("Exit")));
        QVERIFY(view.texts(QStringLiteral("language_en")).join(QLatin1Char(' ')).contains(QStringLiteral("English")));
        // The language names stay as they are.
        QVERIFY(view.texts(QStringLiteral("language_ru")).contains(QStringLiteral("Русский")));
        view.grab(QStringLiteral("settings_interface_en"));

        // A narrow window: the tabs run along the top, the window sections are gone.
        view.window.resize(700, 700);
        view.item->setSize(QSize(700, 700));
        QTRY_VERIFY(!view.shown(QStringLiteral("closeSection")));
        QVERIFY(view.shown(QStringLiteral("language_ru")));
        const QQuickItem* tabs = view.find(QStringLiteral("settingsTabs"));
        QCOMPARE(tabs->property("orientation").toInt(), 1); // ListView.Horizontal
        view.grab(QStringLiteral("settings_interface_narrow_en"));
    }

    // The security tab: each policy shows the profile's value and a choice reaches the service.
    void securityTab()
    {
        auto me = account("safe");
        AppStore* store = me->root->store();
        QmlWindow view(QStringLiteral("settings"));
        QVERIFY(view.load(me->root.get(), "Main { }", QSize(1100, 760)));
        QTRY_VERIFY(view.shown(QStringLiteral("settingsButton")));
        QVERIFY(openSettings(view));
        view.click(QStringLiteral("settingsTab_security"));
        QTRY_VERIFY(view.shown(QStringLiteral("securityTab")));
        QCOMPARE(view.find(QStringLiteral("friendRequests_everyone"))->property("current").toBool(), true);
        view.grab(QStringLiteral("settings_security_ru"));

        view.click(QStringLiteral("friendRequests_nobody"));
        QTRY_COMPARE(store->state().currentUser->friendRequestsPolicy, QStringLiteral("nobody"));
        QTRY_VERIFY(view.find(QStringLiteral("friendRequests_nobody"))->property("current").toBool());
        view.click(QStringLiteral("calls_friends"));
        QTRY_COMPARE(store->state().currentUser->callPolicy, QStringLiteral("friends"));

        // What the service kept: a fresh look at the profile.
        const vemra::client::net::ApiResult user = awaitApi(me->root->api().getUser(me->id()));
        QVERIFY2(user, qPrintable(describe(user)));
        const QJsonObject body = user.object().value(QLatin1String("user")).toObject();
        QCOMPARE(body.value(QLatin1String("friendRequestsPolicy")).toString(), QStringLiteral("nobody"));
        QCOMPARE(body.value(QLatin1String("callPolicy")).toString(), QStringLiteral("friends"));

        me->root->setLanguage(QStringLiteral("en"));
        QTRY_VERIFY(view.texts(QStringLiteral("securityTab")).contains(QStringLiteral("Privacy")));
        view.grab(QStringLiteral("settings_security_en"));
    }
};

VEMRA_TEST_MAIN(TestSettingsDialog)
#include "tst_settings_dialog.moc"
