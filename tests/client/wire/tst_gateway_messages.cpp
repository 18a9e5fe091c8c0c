// Gateway message forms and the dispatch table: parser fallbacks for missing and mistyped
// fields, dropped frames, the outgoing message shapes, and the effects of the non-message
// handlers on a real store.

#include "frame/realtime_handlers.h"
#include "messages/message_actions.h"
#include "net/api.h"
#include "net/api_client.h"
#include "net/node_list.h"
#include "state/app_store.h"
#include "test_main.h"
#include "wire/gateway.h"
#include "wire/gateway_inbound.h"
#include "wire/gateway_outbound.h"
#include "wire/voice_inbound.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QSet>
#include <QTest>

using namespace std::chrono_literals;
using namespace vemra::client;
using namespace vemra::client::net;
using namespace vemra::client::wire;

namespace {

// Malformed text or a JSON value that is not an object gives an empty object without an error. A
// typo in a test's JSON therefore looks like a frame with missing fields.
QJsonObject parse(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Real store and real dispatch with nothing behind them: the gateway is null, frames are fed in by
// hand, and outgoing messages and side effects are recorded. The checks can then compare state,
// sent frames and effects after a single call.
struct Fixture {
    AppStore store { nullptr };
    RealtimeHandlers dispatch { &store, nullptr };
    QList<QJsonObject> sent;
    QStringList effects;
    // Time stands still unless a test changes it, so values stamped by the handlers can be
    // compared exactly.
    qint64 clock = 1700000000000;

    Fixture()
    {
        CurrentUser me;
        // Frames that name the user "me" concern the signed-in user; other ids stand for other
        // people.
        me.id = QStringLiteral("me");
        store.setCurrentUser(me);
        // It answers true as an open connection would, so handlers take the path of a message that
        // went out.
        store.setSendWsMessage([this](const QJsonObject& m) {
            sent << m;
            return true;
        });
        dispatch.setClock([this] { return clock; });
        RealtimeEffects e;
        // Each effect becomes a lambda that appends its name. Capturing the bare pointer works
        // because the names are string literals, which live as long as the program.
        const auto record = [this](const char* name) { return [this, name] { effects << QString::fromLatin1(name); }; };
        // Effects that take an id are recorded with it, so refreshing the roles of server "s1"
        // appears as "refreshServerRoles:s1".
        const auto recordId = [this](const char* name) {
            return [this, name](const QString& id) { effects << QString::fromLatin1(name) + QLatin1Char(':') + id; };
        };
        e.refreshServers = record("refreshServers");
        e.refreshServerMembers = recordId("refreshServerMembers");
        e.refreshServerRoles = recordId("refreshServerRoles");
        e.refreshServerInvites = record("refreshServerInvites");
        e.refreshFriends = record("refreshFriends");
        e.deleteStoredToken = record("deleteStoredToken");
        e.startRingtone = record("startRingtone");
        e.startRingback = record("startRingback");
        e.stopCallTones = record("stopCallTones");
        e.playConnectCue = record("playConnectCue");
        e.playLeaveCue = record("playLeaveCue");
        dispatch.setEffects(e);
    }
    // The answer tells whether the type has a handler, not whether the frame changed something: a
    // "ChatDenied" without text returns true and does nothing.
    bool feed(const char* json) { return dispatch.dispatch(parse(json)); }
    QStringList toastTexts() const
    {
        QStringList out;
        // Type and text are joined by a bar, as in "error|...", so one comparison covers both and
        // their order.
        for (const ToastRecord& t : *store.state().toasts)
            out << t.type + QLatin1Char('|') + t.text;
        return out;
    }
    QStringList sentTypes() const
    {
        QStringList out;
        for (const QJsonObject& m : sent)
            out << m.value(QStringLiteral("type")).toString();
        return out;
    }
    void inVoice(const QString& server, const QString& room, const QString& callDm = {})
    {
        // Writes the state directly rather than through a join, so no message or effect is
        // recorded before the frame under test. A non-empty `callDm` makes the connection a
        // private call; left empty, it is an ordinary voice channel.
        AppState s = store.state();
        s.voiceConnection = std::make_shared<const VoiceConnection>(VoiceConnection { server, room });
        s.activeCallDm = callDm;
        s.activeRoom = room;
        store.apply(s);
    }
};

} // namespace

class TestGatewayMessages : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs the private slots in the order declared here and calls a slot once for each row
    // of the function with the same name plus "_data".
    void chatMessageFallbacks_data();
    void chatMessageFallbacks();
    void typingFallbacks_data();
    void typingFallbacks();
    void presenceFallbacks();
    void presentOrAbsentFields_data();
    void presentOrAbsentFields();
    void otherFallbacks();
    void voiceConnectionMessages();
    void outgoingShapes();
    void everyMainConnectionTypeHasAHandler();
    void droppedFrames_data();
    void droppedFrames();
    void moderationTexts_data();
    void moderationTexts();
    void incomingCallWhileCallsAreOffIsDeclined();
    void incomingCallRingsUntilTheTimeout();
    void callFlow();
    void callRefusals_data();
    void callRefusals();
    void voiceMove_data();
    void voiceMove();
    void moderationLeavesVoiceOnlyOnThatServer_data();
    void moderationLeavesVoiceOnlyOnThatServer();
    void refreshesAndInvites_data();
    void refreshesAndInvites();
    void accountDeletedSignsOut();
    void presenceAboutMeIsIgnored();
    void voiceStateMessages();
    void forumMessages();
    void chatMessagesReachTheStore();
    void oversizedTextsFromANodeAreCut();
    void eventCursor_data();
    void eventCursor();
};

void TestGatewayMessages::chatMessageFallbacks_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("id");
    QTest::addColumn<qint64>("timestamp");
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("replyTo");
    QTest::newRow("complete") << QByteArray(
        R"({"id":"m1","user_id":"u2","timestamp":5,"avatar_frame":"gold","reply_to":"m0","channel_id":"c1"})")
                              << "m1" << qint64(5) << "gold"
                              << "m0";
    // Without an id one is built from the timestamp and the user, here "1700000000123-u2". The
    // same frame delivered twice thus gets the same id.
    QTest::newRow("no id") << QByteArray(R"({"user_id":"u2","timestamp":1700000000123})") << "1700000000123-u2"
                           << qint64(1700000000123) << ""
                           << "";
    QTest::newRow("null id") << QByteArray(R"({"id":null,"user_id":"u2","timestamp":9})") << "9-u2" << qint64(9) << ""
                             << "";
    // An empty id counts as missing. Kept as it is, it would make different messages share one id.
    QTest::newRow("empty id") << QByteArray(R"({"id":"","user_id":"u2","timestamp":9})") << "9-u2" << qint64(9) << ""
                              << "";
    // The conversion goes one way: a number is accepted where text is expected, giving "42".
    QTest::newRow("numeric id") << QByteArray(R"({"id":42,"user_id":"u2","timestamp":9})") << "42" << qint64(9) << ""
                                << "";
    // Text is not accepted where a number is expected. The timestamp "9" becomes 0, and the
    // derived id follows it: "0-u2", not "9-u2".
    QTest::newRow("timestamp as text") << QByteArray(R"({"user_id":"u2","timestamp":"9"})") << "0-u2" << qint64(0) << ""
                                       << "";
    QTest::newRow("frame and reply null")
        << QByteArray(R"({"id":"m1","user_id":"u2","timestamp":1,"avatar_frame":null,"reply_to":null})") << "m1"
        << qint64(1) << ""
        << "";
    // An object in a text field gives an empty text and leaves the rest of the message usable.
    QTest::newRow("frame mistyped") << QByteArray(R"({"id":"m1","timestamp":1,"avatar_frame":{"x":1}})") << "m1"
                                    << qint64(1) << ""
                                    << "";
}

void TestGatewayMessages::chatMessageFallbacks()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, id);
    QFETCH(qint64, timestamp);
    QFETCH(QString, frame);
    QFETCH(QString, replyTo);
    const auto m = inbound::ChatMessage::fromJson(parse(json.constData()));
    QCOMPARE(m.id, id);
    QCOMPARE(m.timestamp, timestamp);
    QCOMPARE(m.avatarFrame, frame);
    QCOMPARE(m.replyTo, replyTo);
}

void TestGatewayMessages::typingFallbacks_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("at"); // -1: none
    QTest::newRow("complete") << QByteArray(R"({"channel_id":"c","user_id":"u","name":"Ann","at":77})") << "Ann"
                              << qint64(77);
    QTest::newRow("no name, no at") << QByteArray(R"({"channel_id":"c","user_id":"u"})") << "Кто-то" << qint64(-1);
    // The text "soon" is no number, so there is no time at all; an empty name gets the same
    // placeholder as a missing one.
    QTest::newRow("empty name") << QByteArray(R"({"name":"","at":"soon"})") << "Кто-то" << qint64(-1);
    // Zero is treated like a missing time, not as the start of the epoch.
    QTest::newRow("null name, zero at") << QByteArray(R"({"name":null,"at":0})") << "Кто-то" << qint64(-1);
}

void TestGatewayMessages::typingFallbacks()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, name);
    QFETCH(qint64, at);
    const auto t = inbound::Typing::fromJson(parse(json.constData()));
    QCOMPARE(t.name, name);
    // The -1 of the table stands for an empty optional, so a parser that returned 0 for a missing
    // time would fail here.
    QCOMPARE(t.at.value_or(-1), at);
}

void TestGatewayMessages::presenceFallbacks()
{
    // Of four entries two survive: the one with only a status has no user to belong to, and "junk"
    // is not an object. User "b" therefore ends up at index 1.
    const auto snapshot = inbound::PresenceSnapshot::fromJson(parse(
        R"({"users":[{"user_id":"a"},{"status":"dnd"},{"user_id":"b","status":"dnd","activity":"Go","custom_status":null},"junk"]})"));
    QCOMPARE(snapshot.users.size(), std::size_t(2));
    QCOMPARE(snapshot.users[0].status, QStringLiteral("online"));
    QCOMPARE(snapshot.users[1].status, QStringLiteral("dnd"));
    QCOMPARE(snapshot.users[1].activity, QStringLiteral("Go"));
    QCOMPARE(snapshot.users[1].customStatus, QString());
    // An object where the array belongs gives an empty list; its "user_id" must not be taken for a
    // single entry.
    QVERIFY(inbound::PresenceSnapshot::fromJson(parse(R"({"users":{"user_id":"a"}})")).users.empty());

    const auto changed = inbound::UserStatusChanged::fromJson(parse(R"({"user_id":"a","status":""})"));
    // An empty status falls back to "online", just as a missing one does in the snapshot.
    QCOMPARE(changed.status, QStringLiteral("online"));
    QVERIFY(!changed.lastSeen);
    QCOMPARE(inbound::UserStatusChanged::fromJson(parse(R"({"last_seen":12})")).lastSeen.value_or(0), 12);
}

// Fields whose absence means "leave it" must stay distinguishable from an empty text.
void TestGatewayMessages::presentOrAbsentFields_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("colorGiven");
    QTest::addColumn<QString>("color");
    QTest::addColumn<bool>("nickGiven");
    QTest::newRow("both given") << QByteArray(R"({"color":"#fff","nick":"N"})") << true << "#fff" << true;
    // The empty text is a value that was given, so the color is present and empty, while the nick,
    // which is not in the frame, stays absent.
    QTest::newRow("empty color given") << QByteArray(R"({"color":""})") << true << "" << false;
    QTest::newRow("null is absent") << QByteArray(R"({"color":null,"nick":null})") << false << "" << false;
    // Values of the wrong type count as absent, so a mistyped field leaves the current color or
    // nick as it is instead of clearing it.
    QTest::newRow("object is absent") << QByteArray(R"({"color":{},"nick":[]})") << false << "" << false;
}

void TestGatewayMessages::presentOrAbsentFields()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, colorGiven);
    QFETCH(QString, color);
    QFETCH(bool, nickGiven);
    const auto m = inbound::MemberAppearanceChanged::fromJson(parse(json.constData()));
    QCOMPARE(m.color.has_value(), colorGiven);
    QCOMPARE(m.color.value_or(QString()), color);
    QCOMPARE(m.nick.has_value(), nickGiven);

    const auto v = inbound::VoiceStateUpdate::fromJson(parse(json.constData()));
    // None of the rows has an "avatar_frame", so it must be absent for each of them.
    QVERIFY(!v.avatarFrame);
    // An empty optional never equals a plain string, so this comparison also proves that the field
    // is present, with an empty text.
    QCOMPARE(inbound::VoiceStateUpdate::fromJson(parse(R"({"avatar_frame":""})")).avatarFrame, QString());
}

void TestGatewayMessages::otherFallbacks()
{
    QCOMPARE(inbound::IncomingCall::fromJson(parse(R"({"channel_id":"dm_a_b"})")).callerName, QStringLiteral("Кто-то"));
    QCOMPARE(inbound::VoiceMove::fromJson(parse(R"({"by":""})")).by, QStringLiteral("Модератор"));
    QCOMPARE(inbound::VoiceMove::fromJson(parse(R"({"by":"Olga"})")).by, QStringLiteral("Olga"));
    // A ban without an end gives 0, the value for which the ban text says "forever".
    QCOMPARE(inbound::ServerBanned::fromJson(parse(R"({"server_id":"s"})")).expiresAt, 0);
    // The server's name is read from inside an object. Plain text in its place gives an empty
    // name, not the text itself.
    QCOMPARE(inbound::ServerInvite::fromJson(parse(R"({"from_name":"A","server":"x"})")).serverName, QString());
    QCOMPARE(
        inbound::ServerInvite::fromJson(parse(R"({"server":{"name":"Club"}})")).serverName, QStringLiteral("Club"));
    // A post that is not an object gives none, which the handler can tell apart from a post with
    // empty fields.
    QVERIFY(!inbound::ForumPostCreated::fromJson(parse(R"({"post":"p1"})")).post);
    QVERIFY(inbound::ForumPostCreated::fromJson(parse(R"({"post":{"id":"p1"}})")).post);
    // A patch of the wrong type becomes an empty one, which changes no field of the post.
    QVERIFY(inbound::ForumPostUpdated::fromJson(parse(R"({"post_id":"p1","patch":5})")).patch.isEmpty());
    QCOMPARE(inbound::MessageDeleted::fromJson(parse(R"({"message_id":7})")).messageId, QStringLiteral("7"));
    // An entry needs a user: the one with only a room is dropped, and the one with only a user is
    // kept.
    QCOMPARE(
        inbound::GlobalVoiceState::fromJson(parse(R"({"states":[{"room_id":"v"},{"user_id":"u"}]})")).states.size(),
        std::size_t(1));
}

void TestGatewayMessages::voiceConnectionMessages()
{
    // The candidate travels as JSON text inside a string field, not as a nested object, so it is
    // serialised here and must come out parsed.
    const QJsonObject candidate { { QStringLiteral("candidate"), QStringLiteral("c") },
        { QStringLiteral("sdpMid"), QStringLiteral("0") } };
    const auto ice
        = voice_inbound::IceCandidate::fromJson(QJsonObject { { QStringLiteral("sender"), QStringLiteral("u2") },
            { QStringLiteral("candidate"), QString::fromUtf8(QJsonDocument(candidate).toJson()) } });
    QVERIFY(ice.candidate);
    QCOMPARE(ice.candidate->value(QStringLiteral("sdpMid")).toString(), QStringLiteral("0"));
    // Text that does not parse gives no candidate at all, not an empty one.
    QVERIFY(!voice_inbound::IceCandidate::fromJson(parse(R"({"candidate":"not json"})")).candidate);
    // An address without a token is not enough to join a media room; the next line adds the token
    // and nothing else.
    QVERIFY(!voice_inbound::VoiceToken::fromJson(parse(R"({"url":"wss:media.test"})")).usable());
    QVERIFY(voice_inbound::VoiceToken::fromJson(parse(R"({"url":"wss:media.test","token":"t"})")).usable());
    QCOMPARE(voice_inbound::RoomUsers::fromJson(parse(R"({"users":[{"id":"a"},{"name":"x"}]})")).users.size(),
        std::size_t(1));
    QCOMPARE(voice_inbound::UserJoined::fromJson(parse(R"({"user_id":"a","name":"A"})")).user.id, QStringLiteral("a"));
    // The frame has no message, so the text shown is the built-in refusal.
    QCOMPARE(voice_inbound::refusalText(voice_inbound::VoiceDenied::fromJson(parse("{}")).message),
        QStringLiteral("У вас нет прав на это действие"));
}

void TestGatewayMessages::outgoingShapes()
{
    QCOMPARE(outbound::identify(std::nullopt).value(QStringLiteral("token")), QJsonValue(QJsonValue::Null));
    // An optional field is left out when it is not given, rather than sent empty.
    QVERIFY(!outbound::chatMessage(QStringLiteral("c"), QStringLiteral("hi")).contains(QStringLiteral("reply_to")));
    QCOMPARE(outbound::chatMessage(QStringLiteral("c"), QStringLiteral("hi"), QStringLiteral("m0"))
                 .value(QStringLiteral("reply_to"))
                 .toString(),
        QStringLiteral("m0"));
    QVERIFY(!outbound::setStatus(QStringLiteral("dnd")).contains(QStringLiteral("calls_disabled")));
    // An explicit false is sent. Not knowing whether calls are off and knowing that they are on
    // are different statements to the service.
    QCOMPARE(
        outbound::setStatus(QStringLiteral("dnd"), false).value(QStringLiteral("calls_disabled")), QJsonValue(false));
    QVERIFY(!outbound::voiceChatMessage(QStringLiteral("hi")).contains(QStringLiteral("channel_id")));
    const QJsonObject ice = outbound::iceCandidate(
        QStringLiteral("t"), QStringLiteral("s"), QJsonObject { { QStringLiteral("candidate"), QStringLiteral("c") } });
    // The mirror of the incoming form: the object leaves as a string and must parse back to the
    // same content.
    QVERIFY(ice.value(QStringLiteral("candidate")).isString());
    QCOMPARE(QJsonDocument::fromJson(ice.value(QStringLiteral("candidate")).toString().toUtf8())
                 .object()
                 .value(QStringLiteral("candidate"))
                 .toString(),
        QStringLiteral("c"));
    const QJsonObject reads = outbound::syncReads({ { QStringLiteral("c1"), 5 } });
    QCOMPARE(
        reads.value(QStringLiteral("reads")).toArray().first().toObject().value(QStringLiteral("room_id")).toString(),
        QStringLiteral("c1"));
}

void TestGatewayMessages::everyMainConnectionTypeHasAHandler()
{
    Fixture f;
    // The types of the main connection, kept by hand. A handler that is added or removed must be
    // reflected here; "VoiceToken" and its like belong to the voice connection and are absent.
    const QStringList expected { "Identified", "ResyncDone", "ResyncTooOld", "Pong", "AccountDeleted", "ChatMessage",
        "MessageEdited", "MessageDeleted", "ReactionAdded", "ReactionRemoved", "MessagePinned", "MessageUnpinned",
        "ChatDenied", "Typing", "MessageRead", "PresenceSnapshot", "UserStatusChanged", "UserProfileChanged",
        "UserBadgeChanged", "UserDeleted", "FriendsChanged", "GlobalVoiceState", "VoiceStateUpdate", "VoiceMove",
        "IncomingCall", "CallRinging", "CallAccepted", "CallStarted", "CallDeclined", "CallCanceled", "CallEnded",
        "CallBusy", "CallFailed", "ServersChanged", "ServerBadgeChanged", "RolesChanged", "MemberAppearanceChanged",
        "ServerKicked", "ServerBanned", "ServerTimedOut", "ServerInvite", "ServerInviteAccepted",
        "ServerInviteDeclined", "ForumPostCreated", "ForumPostUpdated", "ForumPostDeleted" };
    const QStringList handled = f.dispatch.handledTypes();
    // Comparing sets ignores order but finds differences both ways: a type without a handler as
    // well as a handler that is not listed.
    QCOMPARE(QSet<QString>(handled.begin(), handled.end()), QSet<QString>(expected.begin(), expected.end()));
}

void TestGatewayMessages::droppedFrames_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("no type") << QByteArray(R"({"ev_id":1})");
    QTest::newRow("numeric type") << QByteArray(R"({"type":5})");
    QTest::newRow("unknown type") << QByteArray(R"({"type":"NoSuchThing"})");
    // Types are matched with their exact case, so this is as unknown as a name that does not
    // exist.
    QTest::newRow("wrong case") << QByteArray(R"({"type":"chatmessage"})");
    // A valid frame of the voice connection has no handler on this one and must be dropped like an
    // unknown type.
    QTest::newRow("voice-only type") << QByteArray(R"({"type":"VoiceToken","url":"u","token":"t"})");
}

void TestGatewayMessages::droppedFrames()
{
    QFETCH(QByteArray, json);
    Fixture f;
    const AppState before = f.store.state();
    QVERIFY(!f.feed(json.constData()));
    // The whole state is compared, so a handler that touched some unrelated field would be noticed
    // as well.
    QVERIFY(f.store.state() == before);
    QVERIFY(f.effects.isEmpty());
}

void TestGatewayMessages::moderationTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const qint64 now = 1700000000000;
    // Built as local time, so the expected clock reading of 04:05:06 does not depend on the time
    // zone of the machine.
    const qint64 end = QDateTime(QDate(2031, 2, 3), QTime(4, 5, 6)).toMSecsSinceEpoch();
    QTest::newRow("kicked, named") << moderation_text::kicked("Club") << "Вы были исключены с сервера «Club»";
    QTest::newRow("kicked, unnamed") << moderation_text::kicked({}) << "Вы были исключены с сервера";
    // An end of 0 means a ban without limit, not one that ended in 1970.
    QTest::newRow("ban for ever") << moderation_text::banned("ru", "Club", 0)
                                  << "Вы забанены на сервере «Club» навсегда";
    QTest::newRow("ban until") << moderation_text::banned("ru", {}, end)
                               << "Вы забанены на сервере до 03.02.2031, 04:05:06";
    // The date follows the interface language with the rest of the sentence.
    QTest::newRow("ban until, English") << moderation_text::banned("en", "Club", end)
                                        << "You are banned from the server «Club» until 2/3/2031, 4:05:06 AM";
    QTest::newRow("ban for ever, English")
        << moderation_text::banned("en", {}, 0) << "You are banned from the server forever";
    // Minutes are rounded up: 30 seconds become 1 minute, and 61 seconds in the next row become 2.
    QTest::newRow("timeout 30 s") << moderation_text::timedOut("Club", now + 30000, now)
                                  << "Вы в тайм-ауте на сервере «Club» — примерно 1 мин.";
    QTest::newRow("timeout 61 s") << moderation_text::timedOut({}, now + 61000, now)
                                  << "Вы в тайм-ауте на сервере — примерно 2 мин.";
    // An end that is already past, here by 5 seconds, still reads as 1 minute, so the text never
    // shows zero or a negative number.
    QTest::newRow("timeout passed") << moderation_text::timedOut({}, now - 5000, now)
                                    << "Вы в тайм-ауте на сервере — примерно 1 мин.";
}

void TestGatewayMessages::moderationTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

void TestGatewayMessages::incomingCallWhileCallsAreOffIsDeclined()
{
    Fixture f;
    AppState s = f.store.state();
    s.showCallButton = false;
    f.store.apply(s);
    QVERIFY(f.feed(R"({"type":"IncomingCall","channel_id":"dm_a_me","caller_id":"a"})"));
    // The caller gets an answer although the user sees and hears nothing: one decline that names
    // the channel of the call, with no ringing, no toast and no stored call.
    QCOMPARE(f.sentTypes(), QStringList { "CallDecline" });
    QCOMPARE(f.sent.first().value("channel_id").toString(), QStringLiteral("dm_a_me"));
    QVERIFY(!f.store.state().incomingCall);
    QVERIFY(f.effects.isEmpty());
    QVERIFY(f.store.state().toasts->empty());
}

void TestGatewayMessages::incomingCallRingsUntilTheTimeout()
{
    Fixture f;
    f.dispatch.setIncomingCallTimeout(150ms);
    // A call without a channel could be neither accepted nor declined. The frame counts as handled
    // but leaves no call behind.
    QVERIFY(f.feed(R"({"type":"IncomingCall"})"));
    QVERIFY(!f.store.state().incomingCall);
    QVERIFY(f.feed(R"({"type":"IncomingCall","channel_id":"dm_a_me","caller_id":"a","caller_avatar":"x.png"})"));
    QVERIFY(f.store.state().incomingCall);
    QCOMPARE(f.store.state().incomingCall->caller.name, QStringLiteral("Кто-то"));
    QCOMPARE(f.store.state().incomingCall->caller.avatar, QStringLiteral("x.png"));
    // One ringtone after two frames shows that the call without a channel did not ring.
    QCOMPARE(f.effects, QStringList { "startRingtone" });
    // A second call replaces the first before its timer fires: that timer must leave it.
    QTest::qWait(80);
    QVERIFY(f.feed(R"({"type":"IncomingCall","channel_id":"dm_b_me","caller_id":"b"})"));
    // By now about 190 ms have passed since the first call and 110 ms since the second. The first
    // call's 150 ms timer would have fired; the second call's is due at about 230 ms. The call
    // still held must be the second.
    QTest::qWait(110);
    QVERIFY(f.store.state().incomingCall);
    QCOMPARE(f.store.state().incomingCall->channelId, QStringLiteral("dm_b_me"));
    QTRY_VERIFY(!f.store.state().incomingCall);
    // The tones stop once, when the second call times out. The replaced call must not have
    // silenced its successor.
    QCOMPARE(f.effects.count(QStringLiteral("stopCallTones")), 1);
}

void TestGatewayMessages::callFlow()
{
    Fixture f;
    // Someone else's phone is ringing: this is the user's own outgoing call, and it starts the
    // ringback rather than the ringtone.
    f.feed(R"({"type":"CallRinging","channel_id":"dm_a_me"})");
    QCOMPARE(f.store.state().outgoingCall->channelId, QStringLiteral("dm_a_me"));
    f.feed(R"({"type":"CallAccepted","channel_id":"dm_a_me"})");
    QVERIFY(!f.store.state().outgoingCall);
    QCOMPARE(f.store.state().activeCallDm, QStringLiteral("dm_a_me"));
    // A call uses the private channel itself as the voice room, and the empty server id tells it
    // apart from a voice channel on a server.
    QCOMPARE(f.store.state().voiceConnection->roomId, QStringLiteral("dm_a_me"));
    QCOMPARE(f.store.state().voiceConnection->serverId, QString());
    QCOMPARE(f.store.state().activeRoom, QStringLiteral("dm_a_me"));
    // The ringback stops before the connect cue plays, so the two do not overlap.
    QCOMPARE(f.effects, (QStringList { "startRingback", "stopCallTones", "playConnectCue" }));

    // The other side hung up: leave without sending a call end back.
    f.effects.clear();
    f.feed(R"({"type":"CallEnded"})");
    QVERIFY(!f.store.state().voiceConnection);
    QVERIFY(f.store.state().activeCallDm.isEmpty());
    QVERIFY(f.store.state().activeRoom.isEmpty());
    // An end sent back would tell the service about something it has just announced itself.
    QVERIFY(!f.sentTypes().contains(QStringLiteral("CallEnd")));
    QVERIFY(f.effects.contains(QStringLiteral("playLeaveCue")));
}

void TestGatewayMessages::callRefusals_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("toast");
    QTest::newRow("declined") << QByteArray(R"({"type":"CallDeclined"})") << "error|Звонок отклонён";
    QTest::newRow("busy") << QByteArray(R"({"type":"CallBusy"})") << "error|Собеседник занят";
    // A text from the service wins over the built-in one; the null in the next row counts as no
    // text.
    QTest::newRow("busy with text") << QByteArray(R"({"type":"CallBusy","message":"Занят"})") << "error|Занят";
    QTest::newRow("failed") << QByteArray(R"({"type":"CallFailed","message":null})") << "error|Не удалось позвонить";
}

void TestGatewayMessages::callRefusals()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, toast);
    Fixture f;
    // The call has to be ringing first, otherwise there would be no outgoing call and no tone for
    // the refusal to clear.
    f.feed(R"({"type":"CallRinging","channel_id":"dm_a_me"})");
    QVERIFY(f.feed(json.constData()));
    QVERIFY(!f.store.state().outgoingCall);
    QCOMPARE(f.toastTexts(), QStringList { toast });
    QVERIFY(f.effects.contains(QStringLiteral("stopCallTones")));
}

void TestGatewayMessages::voiceMove_data()
{
    QTest::addColumn<bool>("inCall");
    QTest::addColumn<bool>("inVoice");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("room");
    QTest::addColumn<QStringList>("toasts");
    QTest::addColumn<QStringList>("sent");
    // A room in the frame means a move: the voice connection passes to "v2" and a toast names who
    // did it.
    QTest::newRow("moved, server given") << false << true
                                         << QByteArray(
                                                R"({"type":"VoiceMove","room_id":"v2","server_id":"s2","by":"Olga"})")
                                         << "v2"
                                         << QStringList { "info|Olga: вас переместили в другой голосовой канал" }
                                         << QStringList {};
    // Without a room the same type means removal from voice, and without a name the toast speaks
    // of a moderator.
    QTest::newRow("disconnected") << false << true << QByteArray(R"({"type":"VoiceMove"})") << ""
                                  << QStringList { "info|Модератор: вас отключили от голосового канала" }
                                  << QStringList {};
    // Being removed from a call does send "CallEnd", unlike "CallEnded" from the other side: here
    // the partner does not know yet that the call is over.
    QTest::newRow("disconnected from a call")
        << true << true << QByteArray(R"({"type":"VoiceMove"})") << ""
        << QStringList { "info|Модератор: вас отключили от голосового канала" } << QStringList { "CallEnd" };
    // A removal that arrives when the user is in no channel shows no toast, although it names a
    // moderator.
    QTest::newRow("not in voice") << false << false << QByteArray(R"({"type":"VoiceMove","by":"X"})") << ""
                                  << QStringList {} << QStringList {};
}

void TestGatewayMessages::voiceMove()
{
    QFETCH(bool, inCall);
    QFETCH(bool, inVoice);
    QFETCH(QByteArray, json);
    QFETCH(QString, room);
    QFETCH(QStringList, toasts);
    QFETCH(QStringList, sent);
    Fixture f;
    // A call is set up with an empty server and the private channel as both room and call;
    // otherwise the user sits in "v1" on "s1".
    if (inVoice)
        f.inVoice(inCall ? QString() : QStringLiteral("s1"), inCall ? QStringLiteral("dm_a_me") : QStringLiteral("v1"),
            inCall ? QStringLiteral("dm_a_me") : QString());
    const AppState before = f.store.state();
    QVERIFY(f.feed(json.constData()));
    QCOMPARE(f.toastTexts(), toasts);
    QCOMPARE(f.sentTypes(), sent);
    // Where nothing may happen the whole state is compared, which is stricter than looking at the
    // connection alone.
    if (!inVoice && room.isEmpty()) {
        QVERIFY(f.store.state() == before);
        return;
    }
    const auto& voice = f.store.state().voiceConnection;
    QCOMPARE(voice ? voice->roomId : QString(), room);
}

void TestGatewayMessages::moderationLeavesVoiceOnlyOnThatServer_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("voiceServer");
    QTest::addColumn<bool>("left");
    QTest::addColumn<QStringList>("effects");
    // The order counts: the tones stop and voice is left before the server list is refreshed.
    QTest::newRow("kicked there") << QByteArray(R"({"type":"ServerKicked","server_id":"s1"})") << "s1" << true
                                  << QStringList { "stopCallTones", "playLeaveCue", "refreshServers" };
    // The user is in voice on "s1" and is kicked from "s2": the list is refreshed, the voice
    // connection stays.
    QTest::newRow("kicked elsewhere") << QByteArray(R"({"type":"ServerKicked","server_id":"s2"})") << "s1" << false
                                      << QStringList { "refreshServers" };
    QTest::newRow("banned there") << QByteArray(R"({"type":"ServerBanned","server_id":"s1"})") << "s1" << true
                                  << QStringList { "stopCallTones", "playLeaveCue", "refreshServers" };
    // The end lies 30 seconds after the fixture's clock. A timeout takes the user out of voice but
    // does not refresh the server list.
    QTest::newRow("timed out there, no refresh")
        << QByteArray(R"({"type":"ServerTimedOut","server_id":"s1","until":1700000030000})") << "s1" << true
        << QStringList { "stopCallTones", "playLeaveCue" };
}

void TestGatewayMessages::moderationLeavesVoiceOnlyOnThatServer()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, voiceServer);
    QFETCH(bool, left);
    QFETCH(QStringList, effects);
    Fixture f;
    f.inVoice(voiceServer, QStringLiteral("v1"));
    QVERIFY(f.feed(json.constData()));
    QCOMPARE(!f.store.state().voiceConnection, left);
    QCOMPARE(f.effects, effects);
    // The notice appears in each row, also where voice was not affected, and it appears once.
    QCOMPARE(f.store.state().toasts->size(), std::size_t(1));
    QCOMPARE(f.store.state().toasts->front().type, QStringLiteral("error"));
}

void TestGatewayMessages::refreshesAndInvites_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("effects");
    QTest::addColumn<QStringList>("toasts");
    QTest::newRow("servers changed") << QByteArray(R"({"type":"ServersChanged"})") << QStringList { "refreshServers" }
                                     << QStringList {};
    // A named server adds a refresh of its members to that of the list; without a name only the
    // list is refreshed.
    QTest::newRow("servers changed, one server")
        << QByteArray(R"({"type":"ServersChanged","server_id":"s1"})")
        << QStringList { "refreshServers", "refreshServerMembers:s1" } << QStringList {};
    // Three refreshes in this order: first the roles, then the members, then the list.
    QTest::newRow("roles changed") << QByteArray(R"({"type":"RolesChanged","server_id":"s1"})")
                                   << QStringList { "refreshServerRoles:s1", "refreshServerMembers:s1",
                                          "refreshServers" }
                                   << QStringList {};
    // Without a server there is nothing to look up, so even the list refresh is left out.
    QTest::newRow("roles changed, no server")
        << QByteArray(R"({"type":"RolesChanged"})") << QStringList {} << QStringList {};
    QTest::newRow("my friends changed") << QByteArray(R"({"type":"FriendsChanged","user_id":"me"})")
                                        << QStringList { "refreshFriends" } << QStringList {};
    // Only changes to the user's own friends matter; the same frame about "u2" causes no request.
    QTest::newRow("someone else's friends")
        << QByteArray(R"({"type":"FriendsChanged","user_id":"u2"})") << QStringList {} << QStringList {};
    QTest::newRow("invite") << QByteArray(R"({"type":"ServerInvite","from_name":"Ann","server":{"name":"Club"}})")
                            << QStringList { "refreshServerInvites" }
                            << QStringList { "info|Ann приглашает тебя на сервер «Club»" };
    QTest::newRow("invite accepted") << QByteArray(R"({"type":"ServerInviteAccepted","to_name":"Bob"})")
                                     << QStringList {} << QStringList { "success|Bob принял(а) приглашение на сервер" };
    QTest::newRow("invite declined") << QByteArray(R"({"type":"ServerInviteDeclined","to_name":"Bob"})")
                                     << QStringList {} << QStringList { "info|Bob отклонил(а) приглашение на сервер" };
    QTest::newRow("chat denied with text") << QByteArray(R"({"type":"ChatDenied","message":"Медленный режим"})")
                                           << QStringList {} << QStringList { "error|Медленный режим" };
    // With no text there is nothing to tell the user, so no empty toast is shown.
    QTest::newRow("chat denied bare") << QByteArray(R"({"type":"ChatDenied"})") << QStringList {} << QStringList {};
}

void TestGatewayMessages::refreshesAndInvites()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, effects);
    QFETCH(QStringList, toasts);
    Fixture f;
    // True also in the rows without effects: the type is known and the frame handled, even if it
    // leads to nothing.
    QVERIFY(f.feed(json.constData()));
    QCOMPARE(f.effects, effects);
    QCOMPARE(f.toastTexts(), toasts);
}

void TestGatewayMessages::accountDeletedSignsOut()
{
    Fixture f;
    QVERIFY(f.feed(R"({"type":"AccountDeleted"})"));
    QVERIFY(!f.store.state().currentUser);
    // Deleting the stored token is the one effect: without it the next start would try to sign in
    // to an account that is gone.
    QCOMPARE(f.effects, QStringList { "deleteStoredToken" });
}

void TestGatewayMessages::presenceAboutMeIsIgnored()
{
    Fixture f;
    f.feed(R"({"type":"UserStatusChanged","user_id":"me","status":"dnd"})");
    // The user's own status is kept elsewhere in the state, so an echo from the service must not
    // create an entry in the map of other people.
    QVERIFY(f.store.state().userStatuses->isEmpty());
    f.feed(R"({"type":"UserStatusChanged","user_id":"u2","status":"dnd","last_seen":4})");
    const UserStatusEntry entry = f.store.state().userStatuses->value(QStringLiteral("u2"));
    QCOMPARE(entry.status, QStringLiteral("dnd"));
    QCOMPARE(entry.lastSeen, 4);
    // The entry is stamped with the local clock, while `lastSeen` keeps the 4 sent by the service.
    QCOMPARE(entry.ts, f.clock);

    // The snapshot does not list "u2", who was "dnd" before. Being left out means offline, so the
    // entry changes its status. The user's own record is skipped here too.
    f.feed(R"({"type":"PresenceSnapshot","users":[{"user_id":"me","status":"dnd"}]})");
    QVERIFY(!f.store.state().userStatuses->contains(QStringLiteral("me")));
    QCOMPARE(f.store.state().userStatuses->value(QStringLiteral("u2")).status, QStringLiteral("offline"));
}

void TestGatewayMessages::voiceStateMessages()
{
    Fixture f;
    f.feed(
        R"({"type":"GlobalVoiceState","states":[{"user_id":"a","room_id":"v1","name":"A","avatar":"a.png","avatar_frame":"f"}]})");
    QCOMPARE(f.store.state().globalVoiceStates->value(QStringLiteral("a")).frame, QStringLiteral("f"));
    // Without a frame the held one stays.
    f.feed(R"({"type":"VoiceStateUpdate","user_id":"a","room_id":"v2","name":"A","avatar":"a.png"})");
    QCOMPARE(f.store.state().globalVoiceStates->value(QStringLiteral("a")).roomId, QStringLiteral("v2"));
    QCOMPARE(f.store.state().globalVoiceStates->value(QStringLiteral("a")).frame, QStringLiteral("f"));
    // An empty room means that the user has left voice, so the entry is removed instead of being
    // kept with an empty room.
    f.feed(R"({"type":"VoiceStateUpdate","user_id":"a","room_id":""})");
    QVERIFY(f.store.state().globalVoiceStates->isEmpty());
}

void TestGatewayMessages::forumMessages()
{
    Fixture f;
    // The type is handled, but without a post there is nothing to store and no channel list is
    // created.
    QVERIFY(f.feed(R"({"type":"ForumPostCreated"})"));
    QVERIFY(f.store.state().forumPosts->isEmpty());
    f.feed(R"({"type":"ForumPostCreated","post":{"id":"p1","channel_id":"f1","server_id":"s1","title":"Hi"}})");
    QCOMPARE(f.store.state().forumPosts->value(QStringLiteral("f1"))->size(), std::size_t(1));
    // The patch names the post but not its channel, so the handler has to find it by its id among
    // the held posts.
    f.feed(R"({"type":"ForumPostUpdated","post_id":"p1","patch":{"title":"New","closed":true}})");
    const ForumPostPtr post = f.store.state().forumPosts->value(QStringLiteral("f1"))->front();
    QCOMPARE(post->title, QStringLiteral("New"));
    QVERIFY(post->closed);
    f.feed(R"({"type":"ForumPostDeleted","post_id":"p1"})");
    QVERIFY(f.store.state().forumPosts->value(QStringLiteral("f1"))->empty());
}

// The texts a node sends with a message, an edit or a pin are cut at the service's own limit.
void TestGatewayMessages::oversizedTextsFromANodeAreCut()
{
    const QString huge(100000, QLatin1Char('x'));
    const QString longName(5000, QLatin1Char('n'));
    // One object carries the fields of three message types. Each parser takes its own: "text" for
    // a message or a pin, "new_text" for an edit.
    const QJsonObject message { { QStringLiteral("text"), huge }, { QStringLiteral("new_text"), huge },
        { QStringLiteral("name"), longName } };
    const auto chat = inbound::ChatMessage::fromJson(message);
    QCOMPARE(chat.text.size(), 4000);
    // Names have their own, smaller limit: 5000 characters are cut to 100, while texts of 100000
    // are cut to 4000.
    QCOMPARE(chat.name.size(), 100);
    QCOMPARE(inbound::MessageEdited::fromJson(message).newText.size(), 4000);
    const auto pinned = inbound::MessagePinned::fromJson(message);
    QCOMPARE(pinned.text.size(), 4000);
    QCOMPARE(pinned.name.size(), 100);
}

void TestGatewayMessages::eventCursor_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<qint64>("cursor"); // -1: none
    QTest::newRow("plain") << QJsonValue(42) << qint64(42);
    // This is 2^53, up to which a double holds every whole number exactly.
    QTest::newRow("largest exact") << QJsonValue(9007199254740992.0) << qint64(9007199254740992);
    // The largest double below 2^63, which is 2^63 minus 1024. It still fits into a signed 64-bit
    // number and must be accepted.
    QTest::newRow("just below 2^63") << QJsonValue(9223372036854774784.0) << qint64(9223372036854774784);
    // One step further the value no longer fits, and converting it would be undefined, so it has
    // to be refused before the conversion.
    QTest::newRow("2^63") << QJsonValue(9223372036854775808.0) << qint64(-1);
    QTest::newRow("1e300") << QJsonValue(1e300) << qint64(-1);
    // Cursor 0 stands for "no event seen", so an event cannot claim it; negative ids are refused
    // as well.
    QTest::newRow("zero") << QJsonValue(0) << qint64(-1);
    QTest::newRow("negative") << QJsonValue(-5) << qint64(-1);
    QTest::newRow("text") << QJsonValue(QStringLiteral("12")) << qint64(-1);
    // An undefined value is what a JSON object returns for a key it does not have, so this row is
    // a frame without "ev_id".
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << qint64(-1);
}

void TestGatewayMessages::eventCursor()
{
    QFETCH(QJsonValue, value);
    QFETCH(qint64, cursor);
    QCOMPARE(eventCursorOf(value).value_or(-1), cursor);
}

VEMRA_TEST_GUILESS_MAIN(TestGatewayMessages)
#include "tst_gateway_messages.moc"

void TestGatewayMessages::chatMessagesReachTheStore()
{
    Fixture f;
    QNetworkAccessManager manager;
    // The API client is here because the message actions need one. The checks below look only at
    // the store.
    NodeList nodes(&manager, QStringLiteral("http://127.0.0.1:9"));
    ApiClient client(&manager, &nodes, [] { return QString(); });
    Api api(client);
    MessageActions messages(&f.store, &api);
    // Message actions and dispatch read the same clock, so times stamped by either can be compared
    // with `f.clock`.
    messages.setClock([&f] { return f.clock; });

    // Without the message actions a chat message is parsed and dropped.
    QVERIFY(f.feed(R"({"type":"ChatMessage","id":"m0","user_id":"u2","timestamp":5,"channel_id":"c1"})"));
    QVERIFY(f.store.state().messages->empty());

    f.dispatch.setMessageActions(&messages);
    AppState s = f.store.state();
    // A forum post serves as the channel of its replies: messages below use its id "p1" as their
    // channel, while the post itself is listed under "f1".
    auto post = std::make_shared<ForumPostRecord>();
    post->id = QStringLiteral("p1");
    post->channelId = QStringLiteral("f1");
    post->createdAt = 100;
    s.forumPosts
        = makeMap(QMap<QString, List<ForumPostPtr>> { { "f1", makeList(std::vector<ForumPostPtr> { post }) } });
    f.store.apply(s);

    // The typing mark is older than the message that follows, 150 against 200, so the message's
    // arrival is what ends it.
    QVERIFY(f.feed(R"({"type":"Typing","channel_id":"p1","user_id":"u2","name":"Ann","at":150})"));
    QVERIFY(f.store.state().typingUsers->value("p1").contains("u2"));
    // An arrival without id: stored under "<timestamp>-<user>", the post moves up, the typist stops.
    QVERIFY(
        f.feed(R"({"type":"ChatMessage","user_id":"u2","name":"Ann","text":"hi","timestamp":200,"channel_id":"p1"})"));
    // The same frame again. Both get the derived id "200-u2", so the second is recognised as a
    // repeat: one message is held and the reply count below is 1, not 2.
    QVERIFY(
        f.feed(R"({"type":"ChatMessage","user_id":"u2","name":"Ann","text":"hi","timestamp":200,"channel_id":"p1"})"));
    QCOMPARE(f.store.state().messages->size(), std::size_t(1));
    const MessagePtr held = f.store.state().messages->front();
    QCOMPARE(held->id, QStringLiteral("200-u2"));
    QVERIFY(!held->isSelf);
    QCOMPARE(f.store.state().forumPosts->value("f1")->front()->replyCount, 1);
    // The activity time comes from the message, 200, and replaces the post's own creation time of
    // 100 as its latest sign of life.
    QCOMPARE(f.store.state().forumPosts->value("f1")->front()->lastActivityAt, 200);
    QVERIFY(!f.store.state().typingUsers->value("p1").contains("u2"));

    QVERIFY(
        f.feed(R"({"type":"ChatMessage","id":"m2","user_id":"me","text":"mine","timestamp":300,"channel_id":"p1"})"));
    QVERIFY(f.store.state().messages->back()->isSelf);

    // Later frames refer to the message by its derived id, which works because the id is built
    // from the content of the frame and not from the moment it arrived.
    f.feed(R"({"type":"MessageEdited","message_id":"200-u2","new_text":"edited"})");
    QCOMPARE(f.store.state().messages->front()->text, QStringLiteral("edited"));
    f.feed(R"({"type":"ReactionAdded","message_id":"200-u2","emoji":"👍","user_id":"me","name":"Me"})");
    // The flag is set because the reacting user is the signed-in one.
    QVERIFY(f.store.state().messages->front()->reactions->value(QStringLiteral("👍")).me);
    f.feed(R"({"type":"ReactionRemoved","message_id":"200-u2","emoji":"👍","user_id":"me"})");
    // The set of reactions may be missing altogether after the last one is removed, hence the
    // empty fallback before the lookup.
    QVERIFY(!f.store.state().messages->front()->reactions.value_or(Reactions {}).contains(QStringLiteral("👍")));
    f.feed(
        R"({"type":"MessagePinned","channel_id":"p1","message_id":"200-u2","user_id":"u2","text":"edited","timestamp":200})");
    // The time of pinning is the local clock, not the 200 in the frame, which is the message's own
    // timestamp.
    QCOMPARE(f.store.state().pinnedMessages->value("p1")->front().pinnedAt, f.clock);
    f.feed(R"({"type":"MessageRead","channel_id":"p1","user_id":"u2","timestamp":250})");
    QCOMPARE(f.store.state().roomReads->value("p1").value("u2"), 250);
    f.feed(R"({"type":"MessageDeleted","message_id":"200-u2","channel_id":"p1"})");
    // What remains is "m2". Deleting a message also removes its pinned copy, which is held in a
    // separate list.
    QCOMPARE(f.store.state().messages->size(), std::size_t(1));
    QVERIFY(f.store.state().pinnedMessages->value("p1")->empty());
}
