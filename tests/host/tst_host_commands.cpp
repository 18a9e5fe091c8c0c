/*
 * Drives the host's commands as a caller would: a name and JSON arguments go into the bridge, and
 * the reply, the fakes and the recorded events show what came of them. The command tests build
 * their own HostFixture, so nothing carries over from one row to the next. The last test uses a
 * bare bridge instead, to check listeners and events sent from another thread. Where a slot has a
 * partner ending in _data, Qt Test runs that one first to fill the table, and QFETCH reads the
 * columns by name, so names and types must match on both sides.
 */
#include "test_main.h"
#include "host_fixture.h"
#include "key_names.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <thread>

using namespace vemra::host;
using vemra::host::test::HostFixture;

Q_DECLARE_METATYPE(QJsonObject)

class TestHostCommands : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void argumentsAreCheckedBeforeTheHandler_data();
    void argumentsAreCheckedBeforeTheHandler();
    void everyCommandOfTheTableExists();
    void closeBehaviorTakesOnlyExactValues_data();
    void closeBehaviorTakesOnlyExactValues();
    void startupInviteIsHandedOutOnce();
    void hotkeyKeys_data();
    void hotkeyKeys();
    void watchedKeysAreReportedAsEvents();
    void foregroundGame_data();
    void foregroundGame();
    void autostartFollowsThePlatform();
    void androidInstallAlwaysFails();
    void chatNotificationClickComesBackAsEvent();
    void eventsReachEveryListenerUntilUnlistened();
};

void TestHostCommands::argumentsAreCheckedBeforeTheHandler_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QJsonObject>("args");
    QTest::addColumn<bool>("accepted");

    // Text that does not parse gives an empty object rather than an error, so a typo in a row's
    // JSON would quietly turn it into a missing-argument case.
    const auto obj = [](const char* json) { return QJsonDocument::fromJson(json).object(); };
    QTest::newRow("unknown command") << "open_settings" << QJsonObject() << false;
    QTest::newRow("close behaviour missing") << "set_close_behavior" << QJsonObject() << false;
    QTest::newRow("close behaviour a number") << "set_close_behavior" << obj(R"({"behavior": 1})") << false;
    QTest::newRow("close behaviour null") << "set_close_behavior" << obj(R"({"behavior": null})") << false;
    QTest::newRow("close behaviour ok") << "set_close_behavior" << obj(R"({"behavior": "exit"})") << true;
    // No conversion is made: the text "true" is refused where a boolean is wanted.
    QTest::newRow("autostart as text") << "set_autostart" << obj(R"({"enabled": "true"})") << false;
    QTest::newRow("autostart misspelt") << "set_autostart" << obj(R"({"enable": true})") << false;
    QTest::newRow("autostart ok") << "set_autostart" << obj(R"({"enabled": true})") << true;
    QTest::newRow("keys not a list") << "set_hotkey_keys" << obj(R"({"keys": "KeyV"})") << false;
    // One wrong element refuses the whole list; the valid "KeyV" beside it is not taken on its
    // own.
    QTest::newRow("keys with a number") << "set_hotkey_keys" << obj(R"({"keys": ["KeyV", 86]})") << false;
    // An empty list is valid input, and it is how a caller stops all watching.
    QTest::newRow("keys empty list") << "set_hotkey_keys" << obj(R"({"keys": []})") << true;
    // The avatar must be present even when there is none: leaving it out is refused, while the
    // empty string in "notify ok" passes.
    QTest::newRow("notify without avatar")
        << "notify_chat" << obj(R"({"title": "a", "body": "b", "channelId": "c"})") << false;
    QTest::newRow("notify channel id snake case")
        << "notify_chat" << obj(R"({"title": "a", "body": "b", "channel_id": "c", "avatar": ""})") << false;
    QTest::newRow("notify ok") << "notify_chat" << obj(R"({"title": "a", "body": "b", "channelId": "c", "avatar": ""})")
                               << true;
    QTest::newRow("apk url missing") << "install_android_apk" << QJsonObject() << false;
    QTest::newRow("no-argument command ignores extras") << "get_autostart" << obj(R"({"x": 1})") << true;
}

void TestHostCommands::argumentsAreCheckedBeforeTheHandler()
{
    QFETCH(QString, command);
    QFETCH(QJsonObject, args);
    QFETCH(bool, accepted);

    HostFixture host;
    const HostReply reply = host.bridge.invoke(command, args);
    QCOMPARE(reply.ok(), accepted);
    if (!accepted) {
        // The checks below compare with the state of a new fixture: the close behaviour starts as
        // "tray" and there is no autostart entry. The row with the text "true", for example, would
        // leave an entry behind if its handler had run.
        QVERIFY(!reply.error.isEmpty());
        // A refused call never reached a handler.
        QCOMPARE(host.state.closeBehavior(), QStringLiteral("tray"));
        QVERIFY(!host.autostart->entry);
        QVERIFY(host.notifier->shown.empty());
    }
}

void TestHostCommands::everyCommandOfTheTableExists()
{
    HostFixture host;
    for (const char* name : { "show_main_window", "set_close_behavior", "set_autostart", "get_autostart",
             "install_android_apk", "set_hotkey_keys", "get_startup_invite", "fix_desktop_shortcut_icon",
             "detect_foreground_game", "notify_chat" })
        QVERIFY2(host.bridge.hasCommand(QString::fromLatin1(name)), name);

    QVERIFY(host.bridge.invoke(QStringLiteral("show_main_window"), {}).ok());
    QCOMPARE(host.windowShows, 1);
    // Set to false so that the reply can be seen to carry the platform's answer: the command
    // itself succeeds, and its value is the false given here.
    host.shortcut->answer = false;
    QCOMPARE(host.bridge.invoke(QStringLiteral("fix_desktop_shortcut_icon"), {}).value, QJsonValue(false));
}

void TestHostCommands::closeBehaviorTakesOnlyExactValues_data()
{
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("expected");
    // The values are sent in order to one host, and "expected" is what it holds after the last. As
    // the starting value is "tray", a row with a single bad value expects "tray" because nothing
    // changed.
    QTest::newRow("exit") << QStringList { "exit" } << "exit";
    QTest::newRow("exit then tray") << QStringList { "exit", "tray" } << "tray";
    QTest::newRow("capitalised") << QStringList { "Exit" } << "tray";
    QTest::newRow("trailing space") << QStringList { "exit " } << "tray";
    QTest::newRow("empty") << QStringList { "" } << "tray";
    // Starts from "exit" so that ignoring a bad value can be told from falling back to the
    // default: "TRAY" and "tray" with a line break are both passed over, and "exit" stays.
    QTest::newRow("near miss keeps exit") << QStringList { "exit", "TRAY", "tray\n" } << "exit";
}

void TestHostCommands::closeBehaviorTakesOnlyExactValues()
{
    QFETCH(QStringList, values);
    QFETCH(QString, expected);
    HostFixture host;
    for (const QString& v : values) {
        const HostReply reply
            = host.bridge.invoke(QStringLiteral("set_close_behavior"), { { QStringLiteral("behavior"), v } });
        // An unknown text is ignored without an error, unlike a missing or non-text argument,
        // which is refused. A caller therefore cannot tell from the reply whether the value was
        // taken.
        QVERIFY(reply.ok());
        QVERIFY(reply.value.isNull());
    }
    QCOMPARE(host.state.closeBehavior(), expected);
}

void TestHostCommands::startupInviteIsHandedOutOnce()
{
    HostFixture host(QStringLiteral("abc"));
    QCOMPARE(host.bridge.invoke(QStringLiteral("get_startup_invite"), {}).value, QJsonValue(QStringLiteral("abc")));
    // The first call used the invite up, so the second gets null, the same answer as a host
    // started without one.
    QVERIFY(host.bridge.invoke(QStringLiteral("get_startup_invite"), {}).value.isNull());
    HostFixture none;
    QVERIFY(none.bridge.invoke(QStringLiteral("get_startup_invite"), {}).value.isNull());
}

void TestHostCommands::hotkeyKeys_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("handled");
    QTest::addColumn<QList<int>>("watched");
    // "handled" keeps the order and the repeats of the request and drops only unknown names, while
    // the watched codes form a set: KeyV is listed twice but gives the single code 86.
    QTest::newRow("repeat and unknown") << QStringList { "KeyV", "F13", "Hyper", "KeyV" }
                                        << QStringList { "KeyV", "F13", "KeyV" } << QList<int> { 86, 124 };
    // Letter case counts, function keys run from F1 to F24, a digit key takes one digit's value,
    // and a prefix without its letter or number is no key.
    QTest::newRow("rejected names") << QStringList { "Keyv", "F0", "F25", "Digit10", "Key", "F", "F-1", "KeyAB" }
                                    << QStringList {} << QList<int> {};
    // The part after the prefix is read as a decimal number, so a leading zero or plus sign is
    // accepted: F013 is 13, and with F1 at 112 that gives 124; Digit07 is 7, giving 48 + 7 = 55.
    // The reply repeats the name as it was sent.
    QTest::newRow("decimal forms") << QStringList { "F013", "F+5", "Digit07", "Numpad9" }
                                   << QStringList { "F013", "F+5", "Digit07", "Numpad9" }
                                   << QList<int> { 124, 116, 55, 105 };
    QTest::newRow("fixed names") << QStringList { "ShiftLeft", "Backquote", "Quote", "Space", "ArrowDown" }
                                 << QStringList { "ShiftLeft", "Backquote", "Quote", "Space", "ArrowDown" }
                                 << QList<int> { 160, 192, 222, 32, 40 };
}

void TestHostCommands::hotkeyKeys()
{
    QFETCH(QStringList, keys);
    QFETCH(QStringList, handled);
    QFETCH(QList<int>, watched);

    HostFixture host;
    host.hook->active = false;
    // With the hook unable to run, start() fails, yet the command must still accept and remember
    // the keys; only "active" in the reply tells the caller that no presses will come.
    QVERIFY(!host.hotkeys.start());
    const HostReply reply = host.bridge.invoke(
        QStringLiteral("set_hotkey_keys"), { { QStringLiteral("keys"), QJsonArray::fromStringList(keys) } });
    QVERIFY(reply.ok());
    QCOMPARE(reply.value[QLatin1String("handled")].toArray(), QJsonArray::fromStringList(handled));
    QCOMPARE(reply.value[QLatin1String("active")], QJsonValue(false));
    // Goes through all 256 codes, not just the expected ones, so that a key watched by mistake is
    // found too.
    for (int vk = 0; vk < 256; ++vk)
        QCOMPARE(host.hotkeys.isWatched(vk), watched.contains(vk));
    // Each watched code must have a name that leads back to it. Codes are compared rather than
    // names because several spellings share one: F13 and F013 both give 124.
    for (int vk : watched)
        QCOMPARE(virtualKeyOfName(*nameOfVirtualKey(vk)), vk);
}

void TestHostCommands::watchedKeysAreReportedAsEvents()
{
    HostFixture host;
    QVERIFY(host.hotkeys.start());
    const HostReply reply = host.bridge.invoke(
        QStringLiteral("set_hotkey_keys"), { { QStringLiteral("keys"), QJsonArray { QStringLiteral("ShiftLeft") } } });
    QCOMPARE(reply.value[QLatin1String("active")], QJsonValue(true));

    // Four key changes go in and three events come out: 161 is not watched, and the repeated press
    // of 160 is passed on as a second "Pressed", so listeners must cope with repeats.
    host.hook->press(161, true); // right Shift is another key
    host.hook->press(160, true);
    host.hook->press(160, true); // auto-repeat
    host.hook->press(160, false);
    const auto payload = [](const char* state) {
        return QJsonValue(QJsonObject { { QStringLiteral("code"), QStringLiteral("ShiftLeft") },
            { QStringLiteral("state"), QString::fromLatin1(state) } });
    };
    QCOMPARE(host.events.size(), 3u);
    QCOMPARE(host.events[0].first, QStringLiteral("vemra-hotkey"));
    QCOMPARE(host.events[0].second, payload("Pressed"));
    QCOMPARE(host.events[1].second, payload("Pressed"));
    QCOMPARE(host.events[2].second, payload("Released"));

    // The new list replaces the old one instead of adding to it, so an empty list ends the
    // watching of ShiftLeft and the next press leaves the count at 3.
    host.bridge.invoke(QStringLiteral("set_hotkey_keys"), { { QStringLiteral("keys"), QJsonArray() } });
    host.hook->press(160, true);
    QCOMPARE(host.events.size(), 3u);
}

void TestHostCommands::foregroundGame_data()
{
    // QVariant lets a row say "nothing": an invalid process means the platform reports no name,
    // and an invalid expected value means the answer is null.
    QTest::addColumn<QVariant>("process");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("game") << QVariant(QStringLiteral("cs2")) << QVariant(QStringLiteral("cs2"));
    // Surrounding white space, line ends included, is removed before the name is judged and
    // returned; a name made only of blanks therefore counts as none.
    QTest::newRow("trimmed") << QVariant(QStringLiteral("  dota2\r\n")) << QVariant(QStringLiteral("dota2"));
    QTest::newRow("desktop") << QVariant(QStringLiteral("explorer")) << QVariant();
    QTest::newRow("the client itself") << QVariant(QStringLiteral("VEMRA")) << QVariant();
    QTest::newRow("powershell") << QVariant(QStringLiteral("PowerShell")) << QVariant();
    QTest::newRow("dwm") << QVariant(QStringLiteral("dwm")) << QVariant();
    QTest::newRow("blank") << QVariant(QStringLiteral("   ")) << QVariant();
    QTest::newRow("unknown") << QVariant() << QVariant();
}

void TestHostCommands::foregroundGame()
{
    QFETCH(QVariant, process);
    QFETCH(QVariant, expected);
    HostFixture host;
    // For the "unknown" row the fake's name is left unset, which differs from setting it to an
    // empty text.
    if (process.isValid())
        host.foreground->name = process.toString();
    const QJsonValue answer = host.bridge.invoke(QStringLiteral("detect_foreground_game"), {}).value;
    QCOMPARE(answer, expected.isValid() ? QJsonValue(expected.toString()) : QJsonValue(QJsonValue::Null));
}

void TestHostCommands::autostartFollowsThePlatform()
{
    HostFixture host;
    const auto set = [&](bool on) {
        return host.bridge.invoke(QStringLiteral("set_autostart"), { { QStringLiteral("enabled"), on } }).value;
    };
    QCOMPARE(host.bridge.invoke(QStringLiteral("get_autostart"), {}).value, QJsonValue(false));
    // The reply tells whether the request took effect, not whether autostart is now on: removing a
    // missing entry gives false, and removing an existing one further down gives true. Switching
    // on twice gives true both times.
    QCOMPARE(set(false), QJsonValue(false)); // nothing to remove
    QCOMPARE(set(true), QJsonValue(true));
    QCOMPARE(set(true), QJsonValue(true));
    // The entry holds the program path that the fixture passed when it registered the commands.
    QCOMPARE(*host.autostart->entry, QStringLiteral("/opt/vemra/bin/vemra"));
    QCOMPARE(host.bridge.invoke(QStringLiteral("get_autostart"), {}).value, QJsonValue(true));
    QCOMPARE(set(false), QJsonValue(true));
    QCOMPARE(host.bridge.invoke(QStringLiteral("get_autostart"), {}).value, QJsonValue(false));
}

void TestHostCommands::androidInstallAlwaysFails()
{
    HostFixture host;
    // The url is given and is text, so the call passes the argument check and the error comes from
    // the command itself.
    const HostReply reply = host.bridge.invoke(
        QStringLiteral("install_android_apk"), { { QStringLiteral("url"), QStringLiteral("http://127.0.0.1/a.apk") } });
    QCOMPARE(reply.error, QStringLiteral("Доступно только на Android"));
}

void TestHostCommands::chatNotificationClickComesBackAsEvent()
{
    HostFixture host;
    const HostReply reply = host.bridge.invoke(QStringLiteral("notify_chat"),
        { { QStringLiteral("title"), QStringLiteral("Аня") }, { QStringLiteral("body"), QStringLiteral("привет") },
            { QStringLiteral("channelId"), QStringLiteral("dm_1_2") }, { QStringLiteral("avatar"), QString() } });
    QVERIFY(reply.ok());
    QVERIFY(reply.value.isNull());
    // The reply may arrive before the notification is shown, so this polls instead of checking
    // once.
    QTRY_COMPARE(host.notifier->shown.size(), 1u);
    QCOMPARE(host.notifier->shown[0].title, QStringLiteral("Аня"));
    QCOMPARE(host.notifier->shown[0].avatar, QString());
    QCOMPARE(host.notifier->shown[0].channelId, QStringLiteral("dm_1_2"));
    // Plays the user's click. The channel id given to notify_chat is all that links the click to
    // its chat, and it comes back as the event's whole payload, a plain string.
    host.notifier->onClicked(QStringLiteral("dm_1_2"));
    QCOMPARE(host.events.size(), 1u);
    QCOMPARE(host.events[0].first, QStringLiteral("vemra-notification-clicked"));
    QCOMPARE(host.events[0].second, QJsonValue(QStringLiteral("dm_1_2")));
}

void TestHostCommands::eventsReachEveryListenerUntilUnlistened()
{
    HostBridge bridge;
    QStringList heard;
    const auto a = bridge.listen(
        QStringLiteral("vemra-deep-link"), [&](const QJsonValue& v) { heard << QStringLiteral("a:") + v.toString(); });
    bridge.listen(
        QStringLiteral("vemra-deep-link"), [&](const QJsonValue& v) { heard << QStringLiteral("b:") + v.toString(); });
    bridge.listen(QStringLiteral("vemra-window-shown"), [&](const QJsonValue&) { heard << QStringLiteral("shown"); });

    bridge.emitEvent(QStringLiteral("vemra-deep-link"), QStringLiteral("x"));
    // Removes only the listener this handle stands for; "b" listens to the same event and must
    // still get "y".
    bridge.unlisten(a);
    bridge.emitEvent(QStringLiteral("vemra-deep-link"), QStringLiteral("y"));
    // Can be compared at once, because events sent on the bridge's own thread reach the listeners
    // before emitEvent returns.
    QCOMPARE(heard, (QStringList { "a:x", "b:x", "b:y" }));

    // From another thread the event arrives on the bridge's thread, in order.
    std::thread worker([&] {
        bridge.emitEvent(QStringLiteral("vemra-window-shown"));
        bridge.emitEvent(QStringLiteral("vemra-deep-link"), QStringLiteral("z"));
    });
    worker.join();
    // Joining does not run this thread's event loop, so both events are still queued and the list
    // has its old three entries. The listeners thus never touch the list from the worker;
    // QTRY_COMPARE then runs the loop and delivers them.
    QCOMPARE(heard.size(), 3);
    QTRY_COMPARE(heard, (QStringList { "a:x", "b:x", "b:y", "shown", "b:z" }));
}

VEMRA_TEST_GUILESS_MAIN(TestHostCommands)
#include "tst_host_commands.moc"
