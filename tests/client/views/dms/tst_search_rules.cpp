// The message search's rules: which queries are sent, how a result's place reads, where a result
// leads; and the pending scroll the search leaves for the chat.

#include "test_main.h"
#include "state/transitions.h"
#include "views/dms/search_rules.h"

#include <QTest>

using namespace vemra::client;
using namespace vemra::client::dms;

namespace {

// s1 has a text and a voice channel, s2 one text channel. The second server shows that the lookup
// goes past the first one, and ids such as c9 belong to neither.
AppState withServers()
{
    AppState s;
    auto server = std::make_shared<ServerRecord>();
    server->id = "s1";
    ChannelRecord text;
    text.id = "c1";
    text.type = "text";
    ChannelRecord voice;
    voice.id = "v1";
    voice.type = "voice";
    server->channels = makeList(std::vector<ChannelRecord> { text, voice });
    auto other = std::make_shared<ServerRecord>();
    other->id = "s2";
    ChannelRecord otherText;
    otherText.id = "c2";
    otherText.type = "text";
    other->channels = makeList(std::vector<ChannelRecord> { otherText });
    s.servers = makeList(std::vector<ServerPtr> { server, other });
    return s;
}

} // namespace

// Qt Test runs each slot that has a _data partner once per row of that partner's table; the last
// slot has no table and runs once.
class SearchRulesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void queryToSend_data()
    {
        // Column names and types must match the QFETCH lines of queryToSend(), which look values
        // up by name at run time.
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("sent");
        // An empty "sent" means that no request is made.
        QTest::newRow("empty") << "" << "";
        QTest::newRow("one character") << "a" << "";
        // Blanks are trimmed before the length is checked: five characters come down to "a", which
        // is one short of the minimum.
        QTest::newRow("one character in blanks") << "  a \t" << "";
        QTest::newRow("two characters") << "ab" << "ab";
        // Trimming touches the ends alone; the blank inside the query is kept.
        QTest::newRow("trimmed") << "  при вет  " << "при вет";
        QTest::newRow("blanks only") << "     " << "";
    }
    void queryToSend()
    {
        QFETCH(QString, query);
        QFETCH(QString, sent);
        QCOMPARE(searchQueryToSend(query), sent);
    }

    void place_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("place");
        QTest::newRow("server and channel") << "ru" << "Клуб" << "общий" << "Клуб / #общий";
        QTest::newRow("channel only") << "ru" << "" << "общий" << "#общий";
        // The channel name decides: without one the server name is ignored and the place reads as
        // a DM.
        QTest::newRow("server only reads as a DM") << "ru" << "Клуб" << "" << "Личные сообщения";
        QTest::newRow("DM") << "ru" << "" << "" << "Личные сообщения";
        QTest::newRow("DM in English") << "en" << "" << "" << "Direct Messages";
        QTest::newRow("names are never translated") << "en" << "Клуб" << "общий" << "Клуб / #общий";
    }
    void place()
    {
        QFETCH(QString, language);
        QFETCH(QString, server);
        QFETCH(QString, channel);
        QFETCH(QString, place);
        QCOMPARE(searchResultPlace(language, server, channel), place);
    }

    void target_data()
    {
        QTest::addColumn<QString>("roomId");
        // The kind travels through the table as an int, so target() casts the enum the same way
        // before comparing.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("serverId");
        // The state from withServers() holds no conversations, so a DM has to be recognised from
        // its room id.
        QTest::newRow("DM") << "dm_u1_u2" << int(SearchTarget::Dm) << "";
        QTest::newRow("channel of the first server") << "c1" << int(SearchTarget::Channel) << "s1";
        QTest::newRow("channel of another server") << "c2" << int(SearchTarget::Channel) << "s2";
        QTest::newRow("server left or deleted") << "c9" << int(SearchTarget::Gone) << "";
        // Forum posts and an empty id share the outcome of a vanished channel: no place to open
        // and no server id.
        QTest::newRow("forum post") << "post_17" << int(SearchTarget::Gone) << "";
        QTest::newRow("empty") << "" << int(SearchTarget::Gone) << "";
    }
    void target()
    {
        QFETCH(QString, roomId);
        QFETCH(int, kind);
        QFETCH(QString, serverId);
        const SearchTarget t = searchTarget(withServers(), roomId);
        QCOMPARE(int(t.kind), kind);
        QCOMPARE(t.serverId, serverId);
    }

    void pendingScrollSetReplacedAndCleared()
    {
        const AppState s = withServers();
        const AppState set = setPendingScrollTo(s, "m1");
        QCOMPARE(set.pendingScrollTo, QStringLiteral("m1"));
        // The transition returns a new state and must leave the one passed in as it was.
        QCOMPARE(s.pendingScrollTo, QString());
        QCOMPARE(set.servers, s.servers); // nothing else is copied
        QCOMPARE(setPendingScrollTo(set, "m2").pendingScrollTo, QStringLiteral("m2"));
        // An empty id clears the pending scroll; there is no separate call for that here.
        QCOMPARE(setPendingScrollTo(set, {}).pendingScrollTo, QString());
    }
};

VEMRA_TEST_GUILESS_MAIN(SearchRulesTest)
#include "tst_search_rules.moc"
