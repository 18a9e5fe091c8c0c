/*
 * Exercises ComposerModel and GifSearchModel without any QML, against a store, message actions and
 * a loopback HTTP server. Before each case the model is built anew, attached and put in room c1. A
 * case then acts on the model and checks where the effect shows: its getters, the draft kept in
 * the store, and the gateway frames or HTTP requests that went out. The server answers 500 unless
 * a case scripts another reply, so closing the gateway is enough to make a message send fail.
 * Gateway frames can be compared at once, while server replies arrive through the event loop and
 * are polled for with the QTRY macros.
 */
#include "http_test_server.h"
#include "loopback_client.h"
#include "messages/message_actions.h"
#include "net/api.h"
#include "net/node_list.h"
#include "state_fixtures.h"
#include "test_main.h"
#include "views/composer/composer_model.h"
#include "views/composer/gif_search_model.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTest>

using namespace vemra::client;
using namespace vemra::client::testing;
using vemra::client::net::test::Scripted;

namespace {

QJsonObject bodyOf(const net::test::RecordedRequest& request)
{
    // A body that is not a JSON object yields an empty object here, so a malformed request fails
    // in the value comparison of the calling case.
    return QJsonDocument::fromJson(request.body).object();
}

QByteArray gifsAnswer(const QStringList& titles, bool configured = true)
{
    // Each title doubles as the id and as the file name, so "cat" gives a url ending in cat.gif.
    // An empty title list gives an empty array, which the model words differently depending on
    // configured.
    QJsonArray gifs;
    for (const QString& title : titles)
        gifs.append(QJsonObject { { "id", title }, { "title", title },
            { "preview", "http://127.0.0.1:1/" + title + ".png" }, { "url", "http://127.0.0.1:1/" + title + ".gif" } });
    return QJsonDocument(QJsonObject { { "gifs", gifs }, { "configured", configured } }).toJson();
}

// Keeps the model's order, so comparing with a list checks the order of the results as well as
// their presence.
QStringList titlesOf(const GifSearchModel& model)
{
    QStringList out;
    for (const auto& gif : model.gifs())
        out << gif.title;
    return out;
}

} // namespace

class ComposerModelTest : public QObject {
    Q_OBJECT

    LoopbackClient m_loop;
    // Receives raw store and actions pointers that m_loop owns, so it has to be destroyed before
    // m_loop lets go of them.
    std::unique_ptr<ComposerModel> m_composer;
    // The model's time in milliseconds, read through the clock set in init(). Moving it forward
    // takes the place of real waiting.
    qint64 m_now = 1000;

    // A room without a draft also gives an empty string, so cases that need to know the entry is
    // gone ask contains() instead.
    QString draft(const QString& room) const { return m_loop.store->state().drafts->value(room); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_loop.start()); }

    void init()
    {
        AppState state = twoServers();
        state.activeServerId = "s1";
        state.activeRoom = "c1";
        // Alice is the one member of s1, so "@al" offers exactly one name and "@bo" offers none
        // until a case changes the list.
        MemberRecord alice;
        alice.id = "u7";
        alice.name = "Alice";
        state.serverMembers
            = makeMap(QMap<QString, List<MemberRecord>> { { "s1", makeList(std::vector<MemberRecord> { alice }) } });
        m_loop.reset(state, Scripted { 500, R"({"error":"down"})" });
        m_now = 1000;
        m_composer = std::make_unique<ComposerModel>();
        // The lambda captures this and reads m_now at each call, so a case can move the time after
        // the model has been set up.
        m_composer->setClock([this] { return m_now; });
        m_composer->attach(m_loop.store.get(), m_loop.actions.get());
        // Setting the room loads its draft from the store, hence after attach().
        m_composer->setRoomId("c1");
    }

    void cleanup()
    {
        // The model goes first because it still points at the store and actions that release() is
        // about to give up.
        m_composer.reset();
        m_loop.release();
    }

    void typedTextIsTheDraft()
    {
        QVERIFY(m_composer->setText("hel"));
        QCOMPARE(draft("c1"), QStringLiteral("hel"));
        // Emptying the field removes the room's entry from the drafts and does not leave an empty
        // string behind. That is why contains() is asked, since draft() could not tell the two
        // apart.
        QVERIFY(m_composer->setText(""));
        QVERIFY(!m_loop.store->state().drafts->contains("c1"));
    }

    void fiveHundredCharactersAndNoMore()
    {
        const QString full(500, QLatin1Char('x'));
        QVERIFY(m_composer->setText(full));
        // With 500 characters held, a text of 501 is refused: setText() returns false, and both
        // the field and the draft stay at the 500.
        QVERIFY(!m_composer->setText(full + "y"));
        QCOMPARE(m_composer->text(), full);
        QCOMPARE(draft("c1"), full);
    }

    void sentOverTheGatewayTrimmedWithReply()
    {
        m_composer->startReply("m9", "Bob", "what do you think?");
        // The outer spaces show where trimming happens: the field holds "  hello  " while the
        // frame carries "hello".
        QVERIFY(m_composer->setText("  hello  "));
        QVERIFY(m_composer->canSend());
        QVERIFY(m_composer->submit());
        const auto sent = m_loop.framesOfType("ChatMessage");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].value("text").toString(), QStringLiteral("hello"));
        QCOMPARE(sent[0].value("reply_to").toString(), QStringLiteral("m9"));
        QCOMPARE(sent[0].value("channel_id").toString(), QStringLiteral("c1"));
        QCOMPARE(m_composer->text(), QString());
        // A successful submit ends the reply as well, otherwise the next message would answer m9
        // too.
        QCOMPARE(m_composer->replyToId(), QString());
        QVERIFY(!m_loop.store->state().drafts->contains("c1"));
    }

    void spacesOnlyIsNotSent()
    {
        QVERIFY(m_composer->setText(" \n  "));
        QVERIFY(!m_composer->canSend());
        // Text that trims to nothing is refused by submit() itself, not only by canSend(), and
        // stays in the field exactly as typed.
        QVERIFY(!m_composer->submit());
        QVERIFY(m_loop.framesOfType("ChatMessage").isEmpty());
        QCOMPARE(m_composer->text(), QStringLiteral(" \n  "));
    }

    void lockedSendsNothing()
    {
        QVERIFY(m_composer->setText("hi"));
        // The text alone would be sendable, so the refusal below can come only from the lock.
        m_composer->setLocked(true);
        QVERIFY(!m_composer->canSend());
        QVERIFY(!m_composer->submit());
        QVERIFY(m_loop.framesOfType("ChatMessage").isEmpty());
    }

    // The fault this model mends: the field was emptied before the send, and a failed send lost
    // what the user wrote.
    void failedSendGivesTheTextBack()
    {
        m_loop.gatewayOpen = false; // REST, which the loopback server refuses with 500
        m_composer->startReply("m9", "Bob", "question");
        QVERIFY(m_composer->setText("  my answer "));
        // The spy is in place before submit() so that the signal cannot be missed. The field is
        // empty from submit until the refusal arrives, and restored() marks the moment the text is
        // back.
        QSignalSpy restored(m_composer.get(), &ComposerModel::restored);
        QVERIFY(m_composer->submit());
        QCOMPARE(m_composer->text(), QString());
        QTRY_COMPARE(restored.size(), 1);
        // What returns is the text as typed, outer spaces included, although the request carried
        // the trimmed "my answer".
        QCOMPARE(m_composer->text(), QStringLiteral("  my answer "));
        QCOMPARE(m_composer->replyToId(), QStringLiteral("m9"));
        QCOMPARE(m_composer->replyName(), QStringLiteral("Bob"));
        QCOMPARE(draft("c1"), QStringLiteral("  my answer "));
        const auto posts = m_loop.server.requestsTo("/api/channels/c1/messages");
        QCOMPARE(posts.size(), 1);
        QCOMPARE(bodyOf(posts[0]).value("text").toString(), QStringLiteral("my answer"));
        QCOMPARE(bodyOf(posts[0]).value("reply_to").toString(), QStringLiteral("m9"));
    }

    void failedSendKeepsWhatWasTypedSince()
    {
        m_loop.gatewayOpen = false;
        // The third value holds the refusal back for 300 ms, so "second" is already in the field
        // when the failure of "first" arrives.
        m_loop.server.on("/api/channels/c1/messages", Scripted { 500, R"({"error":"down"})", 300 });
        m_composer->startReply("m9", "Bob", "question");
        QVERIFY(m_composer->setText("first"));
        QVERIFY(m_composer->submit());
        QVERIFY(m_composer->setText("second"));
        QTRY_COMPARE(m_loop.server.requestsTo("/api/channels/c1/messages").size(), 1);
        // The failure lands after the new typing; wait for the toast the failure raises.
        QTRY_VERIFY(!m_loop.store->state().toasts->empty());
        QCOMPARE(m_composer->text(), QStringLiteral("second"));
        // Newer typing wins over the restore as a whole. The reply to m9 is not brought back
        // either, since it belonged to "first" and would attach itself to "second".
        QCOMPARE(m_composer->replyToId(), QString());
        QCOMPARE(draft("c1"), QStringLiteral("second"));
    }

    void failedSendAfterLeavingTheRoomRestoresItsDraft()
    {
        m_loop.gatewayOpen = false;
        m_loop.server.on("/api/channels/c1/messages", Scripted { 500, R"({"error":"down"})", 300 });
        QVERIFY(m_composer->setText("for c1"));
        QVERIFY(m_composer->submit());
        // The room changes while the send is still pending. The failed text must then go to the
        // draft of c1, the room it was written in, and not into the field now showing c2.
        m_composer->setRoomId("c2");
        QTRY_VERIFY(!m_loop.store->state().toasts->empty());
        QCOMPARE(m_composer->text(), QString());
        QCOMPARE(draft("c1"), QStringLiteral("for c1"));
        // Returning loads the draft as on any room change, which is how the user gets the text
        // back.
        m_composer->setRoomId("c1");
        QCOMPARE(m_composer->text(), QStringLiteral("for c1"));
    }

    void failedEditComesBackInEditMode()
    {
        m_loop.gatewayOpen = false; // a channel edit needs the gateway
        m_composer->startEdit("m3", "old text");
        QCOMPARE(m_composer->editingId(), QStringLiteral("m3"));
        QCOMPARE(m_composer->text(), QStringLiteral("old text"));
        QVERIFY(m_composer->setText("new text"));
        QSignalSpy restored(m_composer.get(), &ComposerModel::restored);
        QVERIFY(m_composer->submit());
        // The message id has to return together with the text. Without it the second submit below
        // would post "new text" as a new message and leave m3 unedited.
        QTRY_COMPARE(restored.size(), 1);
        QCOMPARE(m_composer->editingId(), QStringLiteral("m3"));
        QCOMPARE(m_composer->text(), QStringLiteral("new text"));

        // With the gateway open the restored edit can be submitted as it stands. It leaves as one
        // EditMessage, and edit mode ends.
        m_loop.gatewayOpen = true;
        QVERIFY(m_composer->submit());
        const auto edits = m_loop.framesOfType("EditMessage");
        QCOMPARE(edits.size(), 1);
        QCOMPARE(edits[0].value("message_id").toString(), QStringLiteral("m3"));
        QCOMPARE(edits[0].value("new_text").toString(), QStringLiteral("new text"));
        QCOMPARE(m_composer->editingId(), QString());
        QVERIFY(m_loop.framesOfType("ChatMessage").isEmpty());
    }

    void editWithoutEditHandlerSends()
    {
        // With editing turned off, submit() takes the sending path even after startEdit(), so
        // "old" leaves as a new ChatMessage.
        m_composer->setCanEdit(false);
        m_composer->startEdit("m3", "old");
        QVERIFY(m_composer->submit());
        QVERIFY(m_loop.framesOfType("EditMessage").isEmpty());
        QCOMPARE(m_loop.framesOfType("ChatMessage").size(), 1);
    }

    void typingNoticesAreThrottled()
    {
        // A key every 100 ms for 6 s.
        QString text;
        for (int i = 0; i < 60; ++i) {
            m_now = 1000 + i * 100;
            // The letters wrap after z, so i = 26 adds an "a" again. The text grows to 60
            // characters, well under the limit of 500, while the clock runs from 1000 to 6900.
            // Three notices for 60 keystrokes show that the rest were held back.
            text += QLatin1Char('a' + i % 26);
            QVERIFY(m_composer->setText(text));
        }
        const auto typing = m_loop.framesOfType("Typing");
        QCOMPARE(typing.size(), 3);
        QCOMPARE(typing[0], (QJsonObject { { "type", "Typing" }, { "channel_id", "c1" } }));
        // Sending resets the throttle: the next key announces at once.
        QVERIFY(m_composer->submit());
        m_now += 100;
        QVERIFY(m_composer->setText("b"));
        QCOMPARE(m_loop.framesOfType("Typing").size(), 4);
    }

    void noTypingForBlankTextOrWithoutConnection()
    {
        QVERIFY(m_composer->setText("   "));
        QVERIFY(m_loop.framesOfType("Typing").isEmpty());
        m_loop.store->setSendWsMessage({});
        // With an empty sender in the store, typing must still be accepted and stored; only the
        // notice is left out.
        QVERIFY(m_composer->setText("  x"));
        QVERIFY(m_loop.framesOfType("Typing").isEmpty());
    }

    void mentionPickJoinsLines()
    {
        QVERIFY(m_composer->setText("line one\nline two @al"));
        QCOMPARE(m_composer->suggestionPrefix(), QStringLiteral("@"));
        const QVariantList offered = m_composer->suggestions();
        QCOMPARE(offered.size(), 1);
        QCOMPARE(offered[0].toMap().value("name").toString(), QStringLiteral("Alice"));
        const int typingBefore = m_loop.framesOfType("Typing").size();
        m_composer->pickSuggestion(0);
        // Picking rewrites the whole text and not just the "@al" at its end: the line break
        // becomes a space, and the name is followed by a space ready for the next word.
        QCOMPARE(m_composer->text(), QStringLiteral("line one line two @Alice "));
        QCOMPARE(draft("c1"), QStringLiteral("line one line two @Alice "));
        QVERIFY(m_composer->suggestions().isEmpty());
        // Announced at once, although the last notice was moments ago.
        QCOMPARE(m_loop.framesOfType("Typing").size(), typingBefore + 1);
    }

    void suggestionsFollowTheMemberList()
    {
        QVERIFY(m_composer->setText("@bo"));
        QVERIFY(m_composer->suggestions().isEmpty());
        MemberRecord bob;
        bob.id = "u8";
        bob.name = "Bob";
        AppState next = m_loop.store->state();
        next.serverMembers
            = makeMap(QMap<QString, List<MemberRecord>> { { "s1", makeList(std::vector<MemberRecord> { bob }) } });
        // The text stays "@bo" throughout, so the suggestion can appear only because the model
        // looks at the new member list.
        m_loop.store->apply(next);
        QCOMPARE(m_composer->suggestions().size(), 1);
    }

    void gifWhileAnswering()
    {
        m_composer->startReply("m9", "Bob", "question");
        QVERIFY(m_composer->setText("unsent words"));
        m_composer->setPickerOpen(true);
        m_composer->sendGif(QVariantMap { { "id", "g1" }, { "url", "http://127.0.0.1:1/cat.gif" } });
        const auto sent = m_loop.framesOfType("ChatMessage");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].value("text").toString(), QStringLiteral("http://127.0.0.1:1/cat.gif"));
        // The GIF goes out as a message of its own with the url as its text. The reply is ended
        // but not attached to it.
        QVERIFY(!sent[0].contains("reply_to"));
        QCOMPARE(m_composer->replyToId(), QString());
        QCOMPARE(m_composer->text(), QString());
        QVERIFY(!m_composer->pickerOpen());
        // The field is emptied, yet the unsent words survive as the room's draft and would load
        // again on returning to c1.
        QCOMPARE(draft("c1"), QStringLiteral("unsent words"));
    }

    void emojiAppendsAndCloses()
    {
        QVERIFY(m_composer->setText("ok "));
        m_composer->setPickerOpen(true);
        // Appending changes the field without writing the draft, so the two differ until the next
        // setText().
        m_composer->appendEmoji("👍");
        QCOMPARE(m_composer->text(), QStringLiteral("ok 👍"));
        QVERIFY(!m_composer->pickerOpen());
        QCOMPARE(draft("c1"), QStringLiteral("ok ")); // stored again at the next keystroke
    }

    void roomChangeLoadsDraftAndEndsModes()
    {
        m_loop.store->setDraft("c2", "c2 draft");
        m_composer->startReply("m9", "Bob", "question");
        m_composer->setPickerOpen(true);
        m_composer->setRoomId("c2");
        QCOMPARE(m_composer->text(), QStringLiteral("c2 draft"));
        QCOMPARE(m_composer->replyToId(), QString());
        QVERIFY(!m_composer->pickerOpen());
        m_composer->startEdit("m1", "x");
        // No draft was stored for f1, so the field ends up empty. The "x" of the abandoned edit
        // must not follow into the new room.
        m_composer->setRoomId("f1");
        QCOMPARE(m_composer->editingId(), QString());
        QCOMPARE(m_composer->text(), QString());
    }

    void cancelEditEmptiesTextCancelReplyKeepsIt()
    {
        m_composer->startEdit("m1", "old");
        m_composer->cancelEdit();
        QCOMPARE(m_composer->text(), QString());
        QCOMPARE(m_composer->editingId(), QString());
        m_composer->startReply("m2", "Bob", QString(80, QLatin1Char('q')));
        // An 80-character message is cut to its first 60 for the preview.
        QCOMPARE(m_composer->replyPreview(), QString(60, QLatin1Char('q')));
        QVERIFY(m_composer->setText("kept"));
        m_composer->cancelReply();
        QCOMPARE(m_composer->replyToId(), QString());
        QCOMPARE(m_composer->text(), QStringLiteral("kept"));
    }

    void gifSearchAsksFunnyForEmptyQuery()
    {
        m_loop.server.on("/api/gifs/search", Scripted { 200, gifsAnswer({ "dance", "cat" }) });
        GifSearchModel gifs;
        gifs.attach(m_loop.api.get());
        gifs.search("");
        // Loading is reported as soon as search() is called, which lets the wait below stop at the
        // answer and not before the request has left.
        QVERIFY(gifs.loading());
        QTRY_VERIFY(!gifs.loading());
        const auto asked = m_loop.server.requestsTo("/api/gifs/search");
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].target, QByteArray("/api/gifs/search?q=funny&limit=16"));
        QCOMPARE(titlesOf(gifs), (QStringList { "dance", "cat" }));
        QCOMPARE(gifs.statusText(), QString());
        QCOMPARE(gifs.results().at(1).toMap().value("url").toString(), QStringLiteral("http://127.0.0.1:1/cat.gif"));
    }

    void gifSearchWaitsForTheLastQuery()
    {
        m_loop.server.on("/api/gifs/search", Scripted { 200, gifsAnswer({ "x" }) });
        GifSearchModel gifs;
        gifs.attach(m_loop.api.get());
        // The three calls follow each other without the event loop running in between. Only the
        // last query may reach the server, so one request for "cat" is expected.
        gifs.search("c");
        gifs.search("ca");
        gifs.search("cat");
        QTRY_VERIFY(!gifs.loading());
        const auto asked = m_loop.server.requestsTo("/api/gifs/search");
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].target, QByteArray("/api/gifs/search?q=cat&limit=16"));
    }

    void gifSearchDropsOvertakenAnswers()
    {
        GifSearchModel gifs;
        gifs.attach(m_loop.api.get());
        m_loop.server.on("/api/gifs/search", Scripted { 200, gifsAnswer({ "slow" }), 700 });
        gifs.search("slow");
        // The first request must have reached the server before the reply is scripted anew.
        // Otherwise "fast" would simply replace the waiting query, and no late answer would ever
        // exist.
        QTRY_COMPARE(m_loop.server.requestsTo("/api/gifs/search").size(), 1);
        m_loop.server.on("/api/gifs/search", Scripted { 200, gifsAnswer({ "fast" }) });
        gifs.search("fast");
        QTRY_COMPARE(titlesOf(gifs), QStringList { "fast" });
        // 900 ms outlasts the 700 ms delay of the first reply, so a late answer that was wrongly
        // accepted would show in the next comparison.
        QTest::qWait(900); // the slow answer has come back by now
        QCOMPARE(titlesOf(gifs), QStringList { "fast" });
        QVERIFY(!gifs.loading());
    }

    void gifSearchStatusTexts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::newRow("failure") << 500 << QByteArray(R"({"error":"x"})")
                                 << "Не удалось загрузить гифки. Попробуйте позже.";
        // Both remaining rows answer 200 with no GIFs; the configured flag alone decides which
        // text is shown.
        QTest::newRow("not configured") << 200 << gifsAnswer({}, false)
                                        << "Гифок пока нет — их добавляет команда проекта.";
        QTest::newRow("nothing found") << 200 << gifsAnswer({}, true) << "Ничего не найдено";
    }
    void gifSearchStatusTexts()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        // A first search fills the results, so the final check proves that a failed or empty
        // answer clears the old ones.
        m_loop.server.on("/api/gifs/search", Scripted { 200, gifsAnswer({ "old" }) });
        GifSearchModel gifs;
        gifs.attach(m_loop.api.get());
        gifs.search("old");
        QTRY_COMPARE(titlesOf(gifs), QStringList { "old" });
        m_loop.server.on("/api/gifs/search", Scripted { status, body });
        gifs.search("new");
        QTRY_VERIFY(!gifs.loading());
        QCOMPARE(gifs.statusText(), text);
        QVERIFY(gifs.results().isEmpty());
    }
};

// The class with Q_OBJECT is declared in a source file, so the moc output has to be included after
// it for the program to link.
VEMRA_TEST_GUILESS_MAIN(ComposerModelTest)
#include "tst_composer_model.moc"
