// The server views in the root view against the real local service: the rail with folders and the
// folder menu, the create-server dialog, the invitations inbox and the invite dialog. Pictures of
// the rail with folders and of the dialogs in both languages go to the test artefacts.

#include "community/server_actions.h"
#include "community/wallpaper.h"
#include "devservice_process.h"
#include "frame/client_root.h"
#include "net/token_store.h"
#include "qml_window.h"
#include "service_clients.h"
#include "service_support.h"
#include "state/app_store.h"
#include "test_main.h"
#include "views_plugin.h"

#include <QNetworkProxy>
#include <QQuickItem>
#include <QTest>

using namespace vemra::client;
using namespace vemra::client::testing;
using namespace vemra::client::net::test;

namespace {

// Makes a and b friends over plain HTTP, past both clients: a asks with its own token, then b
// accepts with its own. QCOMPARE returns from this helper alone, so after a failure the calling
// test is marked as failed but runs on.
void befriend(const DevServiceProcess& service, const ServiceAccount& a, const ServiceAccount& b)
{
    int status = 0;
    vemra::client::test::exchange(
        service.baseUrl() + "/api/users/" + b.id() + "/friend-request", "POST", {}, a.root->tokens()->token(), &status);
    QCOMPARE(status, 200);
    vemra::client::test::exchange(service.baseUrl() + "/api/users/" + a.id() + "/friend-request/accept", "POST", {},
        b.root->tokens()->token(), &status);
    QCOMPARE(status, 200);
}

} // namespace

// Drives the real QML through object names, with clicks, keys and drags, and then reads the result
// from the account's store. One service process serves the whole run, so what one test or data row
// creates there is still present for the next. Changes come back asynchronously, hence the QTRY
// checks after an action; a plain check directly after one means that the value has to be there
// already.
class TestServerViews : public QObject {
    Q_OBJECT
    DevServiceProcess m_service;
    // Must stay below m_service: members are built in the order of declaration, and this one is
    // given the service.
    SignedInAccounts account { m_service };

private Q_SLOTS:
    void initTestCase()
    {
        // The service is local, so a proxy set up on the machine must not get between it and the
        // clients.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        QString error;
        // If the service does not start, Qt Test runs none of the tests, and the service's own
        // message is shown as the reason.
        QVERIFY2(m_service.start(&error), qPrintable(error));
    }

    // Folders on the rail: an open folder shows its head and its servers, a collapsed one a single
    // tile; the folder menu renames through the prompt and deletes; the rail's "Новая папка" asks
    // for a name. The create-server dialog makes and opens a server.
    void railFoldersAndCreateServer_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("ru") << "ru";
        QTest::newRow("en") << "en";
    }
    void railFoldersAndCreateServer()
    {
        QFETCH(QString, language);
        auto me = account("rail");
        me->root->setLanguage(language);
        ServerActions* actions = me->root->servers();
        QmlWindow view(QStringLiteral("server_views"));
        QVERIFY(view.load(me->root.get(), "Main { }", QSize(1100, 700)));
        // Waits for the first server list. The later count of 2 proves a creation only if this one
        // server is already there.
        QTRY_COMPARE(me->root->store()->state().servers->size(), 1u); // "Мой сервер"

        // The dialog from the rail's "+": Enter creates, the new server opens.
        view.click("createServerButton");
        QTRY_VERIFY(view.shown("createServerDialog"));
        QVERIFY(!view.find("createServerSubmit")->isEnabled());
        // No field is clicked first, so this also relies on the dialog giving the focus to its
        // name field.
        view.type(QStringLiteral("Games"));
        QVERIFY(view.find("createServerSubmit")->isEnabled());
        view.key(Qt::Key_Return);
        QTRY_VERIFY(!view.shown("createServerDialog"));
        QTRY_COMPARE(me->root->store()->state().servers->size(), 2u);
        const ServerPtr games = me->root->store()->state().servers->back();
        QCOMPARE(games->name, QStringLiteral("Games"));
        QTRY_COMPARE(me->root->store()->state().activeServerId, games->id);
        // The third server is made through the actions instead of the dialog, as it is needed just
        // as content for a folder.
        ServerPtr third = await(actions->createServer(QStringLiteral("Work")));
        QVERIFY(third);

        // addFolder returns the new id, from which the names of the folder tiles are built. Play
        // comes first in the list and Job second, which the front() checks below depend on.
        const QString open = actions->addFolder(QStringLiteral("Play"));
        const QString shut = actions->addFolder(QStringLiteral("Job"));
        actions->moveServerToFolder(games->id, open);
        actions->moveServerToFolder(me->root->store()->state().servers->front()->id, open);
        actions->moveServerToFolder(third->id, shut);
        actions->toggleFolderCollapsed(shut);
        // Waits until the rail has caught up with the store; the tiles checked next come from the
        // same changes.
        QTRY_VERIFY(view.shown("folderTile_" + open));
        QVERIFY(view.shown("folderTile_" + shut));
        QVERIFY(view.shown("serverTile_" + games->id));
        // The tile must not exist at all, which is stricter than being hidden.
        QVERIFY(!view.find("serverTile_" + third->id)); // inside the collapsed folder
        view.grab(QStringLiteral("rail_folders_") + language);

        // A click on a collapsed folder opens it.
        view.click(view.find("folderTile_" + shut)->findChild<QQuickItem*>(QStringLiteral("folderArea")));
        QTRY_VERIFY(view.shown("serverTile_" + third->id));

        // The folder menu: rename through the prompt, then delete; the servers stay.
        view.click(view.find("folderTile_" + open)->findChild<QQuickItem*>(QStringLiteral("folderActions")));
        QTRY_VERIFY(view.shown("renameFolder"));
        view.grab(QStringLiteral("folder_menu_") + language);
        view.click("renameFolder");
        QTRY_VERIFY(view.shown("questionDialog"));
        // The prompt starts with the present name. Typing "Fun" has to replace it, or the result
        // would be "PlayFun".
        QCOMPARE(view.text("questionField"), QStringLiteral("Play"));
        view.type(QStringLiteral("Fun"));
        view.key(Qt::Key_Return);
        QTRY_COMPARE(me->root->store()->state().serverFolders->front().name, QStringLiteral("Fun"));
        view.click(view.find("folderTile_" + open)->findChild<QQuickItem*>(QStringLiteral("folderActions")));
        QTRY_VERIFY(view.shown("deleteFolder"));
        view.click("deleteFolder");
        QTRY_COMPARE(me->root->store()->state().serverFolders->size(), 1u);
        // The tile goes a moment after the store changes, so its absence is waited for.
        QTRY_VERIFY(!view.find("folderTile_" + open));
        // The games server was in the deleted folder and now stands on the rail by itself.
        QVERIFY(view.shown("serverTile_" + games->id));

        // The rail's own "Новая папка": a blank answer gives "Новая папка".
        view.click("newFolderButton");
        QTRY_VERIFY(view.shown("questionDialog"));
        // Return is pressed with nothing typed, so the prompt has to accept a blank answer here.
        view.key(Qt::Key_Return);
        QTRY_COMPARE(me->root->store()->state().serverFolders->size(), 2u);
        QCOMPARE(me->root->store()->state().serverFolders->back().name, QStringLiteral("Новая папка"));

        // A server dragged onto a folder's tile moves into it (an empty folder has no tile).
        view.drag(view.find("serverTile_" + games->id), view.find("folderTile_" + shut));
        // With Play deleted, Job is now the front folder. It already held the third server, and
        // the dragged one is added behind it.
        QTRY_COMPARE(
            me->root->store()->state().serverFolders->front().serverIds, (QStringList { third->id, games->id }));

        // The server's menu offers deleting to the owner, and moving into a new folder.
        view.click(view.find("serverTile_" + games->id), Qt::RightButton);
        QTRY_VERIFY(view.shown("serverSettings"));
        // This account created the server and so owns it, which is what brings up the delete
        // entry.
        QVERIFY(view.shown("deleteServer"));
        view.grab(QStringLiteral("server_menu_") + language);
        view.key(Qt::Key_Escape);
        QTRY_VERIFY(!view.shown("serverSettings"));
    }

    // A friend's invitation reaches the inbox; "Принять" joins, opens the server and closes it.
    // The invite dialog makes a one-use link and sends an invitation, then shows "Отправлено".
    void invitations()
    {
        auto owner = account("host");
        auto guest = account("guest");
        // The invite dialog lists friends, so the two must be friends before the owner's window is
        // loaded.
        befriend(m_service, *owner, *guest);
        const ServerPtr club = await(owner->root->servers()->createServer(QStringLiteral("Club")));
        QVERIFY(club);

        QmlWindow ownerView(QStringLiteral("server_views"));
        QVERIFY(ownerView.load(owner->root.get(), "Main { }", QSize(1100, 760)));
        // The header menu belongs to the active server, so Club has to be the active one before
        // the click.
        QTRY_COMPARE(owner->root->store()->state().activeServerId, club->id);
        ownerView.click("sidebarHeader");
        QTRY_VERIFY(ownerView.shown("headerInviteFriends"));
        ownerView.click("headerInviteFriends");
        QTRY_VERIFY(ownerView.shown("inviteFriendsDialog"));
        QTRY_VERIFY(ownerView.shown("inviteFriend_" + guest->id()));
        QVERIFY(ownerView.shown("createInviteLink"));
        // Setting the index from code is not a user's choice, so the signal that reports one is
        // raised by hand on the next line. Index 1 is the one-use limit, as the text "1 раз" below
        // confirms.
        ownerView.find("inviteLimit")->setProperty("currentIndex", 1);
        QMetaObject::invokeMethod(ownerView.find("inviteLimit"), "activated", Q_ARG(int, 1));
        ownerView.click("createInviteLink");
        QTRY_VERIFY(ownerView.shown("inviteLinkUrl"));
        // Just the start of the text is compared; whatever follows the limit is left open.
        QVERIFY(ownerView.text("inviteLinkLimit").startsWith(QStringLiteral("Можно использовать 1 раз")));
        // Checks that the row has its button before the click is given the pointer.
        QVERIFY(ownerView.find("inviteFriend_" + guest->id())->findChild<QQuickItem*>(QStringLiteral("inviteButton")));
        ownerView.click(
            ownerView.find("inviteFriend_" + guest->id())->findChild<QQuickItem*>(QStringLiteral("inviteButton")));
        // The row must contain the inviteSent item from the start, hidden, because the pointer is
        // used at once on the first try.
        QTRY_VERIFY(ownerView.find("inviteFriend_" + guest->id())
                        ->findChild<QQuickItem*>(QStringLiteral("inviteSent"))
                        ->isVisible());
        ownerView.grab(QStringLiteral("invite_friends_ru"));

        QmlWindow guestView(QStringLiteral("server_views"));
        QVERIFY(guestView.load(guest->root.get(), "Main { }", QSize(1100, 700)));
        // The guest's window is opened after the invitation was sent, so the badge shows one that
        // was waiting, not one that arrived while the window was open.
        QTRY_COMPARE(guestView.find("invitesButton")->property("badgeText").toString(), QStringLiteral("1"));
        guestView.click("invitesButton");
        QTRY_VERIFY(guestView.shown("serverInvitesDialog"));
        // front() needs a list that is not empty, which the wait for the badge has ensured. The id
        // then names the row in the dialog.
        const QString invitationId = guest->root->store()->state().serverInvites->front().value("id").toString();
        QTRY_VERIFY(guestView.shown("invite_" + invitationId));
        guestView.grab(QStringLiteral("invites_inbox_ru"));
        guestView.click(
            guestView.find("invite_" + invitationId)->findChild<QQuickItem*>(QStringLiteral("acceptInvite")));
        QTRY_VERIFY(!guestView.shown("serverInvitesDialog"));
        // Checked without waiting: by the time the dialog closes, the server must already be open
        // and the invitation gone from the store.
        QCOMPARE(guest->root->store()->state().activeServerId, club->id);
        QVERIFY(guest->root->store()->state().serverInvites->empty());
    }

    // The channel list of an owner: "+" opens a field whose name is normalised; the active
    // channel's pencil renames it in place, keeping capitals and spaces.
    void channelListControls()
    {
        auto owner = account("builder");
        QmlWindow view(QStringLiteral("server_views"));
        QVERIFY(view.load(owner->root.get(), "Main { }", QSize(1100, 700)));
        QTRY_COMPARE(owner->root->store()->state().servers->size(), 1u);
        // The active room is set after the server list arrives, so both ids are read only once it
        // is there.
        QTRY_VERIFY(!owner->root->store()->state().activeRoom.isEmpty());
        const QString serverId = owner->root->store()->state().activeServerId;
        const QString textId = owner->root->store()->state().activeRoom;

        // The button and the field are looked up inside this section, so that the click lands on
        // the "+" for voice channels and not on another section's.
        QQuickItem* voice = view.find("voiceSection");
        QTRY_VERIFY(voice->findChild<QQuickItem*>(QStringLiteral("addChannel"))->isVisible());
        view.click(voice->findChild<QQuickItem*>(QStringLiteral("addChannel")));
        QTRY_VERIFY(voice->findChild<QQuickItem*>(QStringLiteral("newChannelField"))->hasActiveFocus());
        // The spaces at both ends are cut, the capitals lowered and the inner space turned into a
        // dash, which gives "voice-two".
        view.type(QStringLiteral(" Voice Two "));
        view.key(Qt::Key_Return);
        QTRY_VERIFY(
            findServer(owner->root->store()->state(), serverId)->channels->back().name == QStringLiteral("voice-two"));
        // The type was not typed or chosen anywhere; it comes from the section whose "+" was used.
        QCOMPARE(findServer(owner->root->store()->state(), serverId)->channels->back().type, QStringLiteral("voice"));

        QQuickItem* row = view.find("channel_" + textId);
        QTRY_VERIFY(row->findChild<QQuickItem*>(QStringLiteral("renameChannel"))->isVisible());
        view.click(row->findChild<QQuickItem*>(QStringLiteral("renameChannel")));
        QTRY_VERIFY(row->findChild<QQuickItem*>(QStringLiteral("renameChannelField"))->hasActiveFocus());
        // One Backspace has to clear the whole old name, so the field must open with its text
        // selected. Otherwise the end of the old name would be left in front of "Big Room".
        view.key(Qt::Key_Backspace);
        view.type(QStringLiteral("Big Room"));
        view.key(Qt::Key_Return);
        QTRY_COMPARE(
            findServer(owner->root->store()->state(), serverId)->findChannel(textId)->name, QStringLiteral("Big Room"));
        view.grab(QStringLiteral("channel_list_owner"));
    }

    // The general tab for the owner: nothing to save until something differs; a name, the public
    // switch and a pattern emoji are saved to the service. A member reads why nothing can change.
    void generalTab_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("ru") << "ru";
        QTest::newRow("en") << "en";
    }
    void generalTab()
    {
        QFETCH(QString, language);
        auto owner = account("keeper");
        auto member = account("member");
        owner->root->setLanguage(language);
        member->root->setLanguage(language);
        // Gives a server called Guild that belongs to the first account and has the second as a
        // member, so both sides of the settings can be seen on the same server.
        const SharedServer shared = shareServer(*owner->root, *member->root, QStringLiteral("Guild"));

        QmlWindow view(QStringLiteral("server_views"));
        QVERIFY(view.load(owner->root.get(), "Main { }", QSize(1100, 1500)));
        // Each account may hold other servers, so Guild is made active before the header menu is
        // opened.
        owner->root->store()->setActiveServer(shared.serverId);
        QTRY_VERIFY(view.shown("sidebarHeader"));
        view.click("sidebarHeader");
        QTRY_VERIFY(view.shown("headerServerSettings"));
        view.click("headerServerSettings");
        QTRY_VERIFY(view.shown("serverSettingsPanel"));
        QVERIFY(view.shown("generalTab"));
        QVERIFY(!view.shown("notOwnerNote"));
        QVERIFY(!view.find("saveServerSettings")->isEnabled());
        // A server without a pattern is described as having the standard background, in the
        // language set for the account.
        QCOMPARE(view.text("patternPreviewLabel"),
            language == QLatin1String("en") ? QStringLiteral("Standard dark background")
                                            : QStringLiteral("Стандартный тёмный фон"));

        // The click gives the field the focus and End puts the cursor behind "Guild", so the typed
        // " Hall" makes "Guild Hall" wherever the click landed.
        view.click("serverNameField");
        view.key(Qt::Key_End);
        view.type(QStringLiteral(" Hall"));
        view.click("publicSwitch");
        view.click("preset_1"); // "Игра": 🎲 🏆 🔥 💎
        // The reset button comes with the pattern, which shows that the preset was taken into the
        // unsaved form.
        QVERIFY(view.shown("resetPattern"));
        QVERIFY(view.find("saveServerSettings")->isEnabled());
        view.grab(QStringLiteral("general_tab_") + language);
        view.click("saveServerSettings");
        QTRY_VERIFY(!view.shown("serverSettingsPanel"));
        QTRY_COMPARE(findServer(owner->root->store()->state(), shared.serverId)->name, QStringLiteral("Guild Hall"));
        // Read after the wait for the new name, so this is the saved record and not the one from
        // before.
        const ServerPtr saved = findServer(owner->root->store()->state(), shared.serverId);
        QVERIFY(saved->isPublic);
        QCOMPARE(parseWallpaper(saved->wallpaper), (QStringList { "🎲", "🏆", "🔥", "💎" }));
        // The service has it too: the member's list follows.
        refreshServerList(*member->root);
        // The owner's store alone could hold a local change. A second account reading the same
        // name shows that the service has stored it.
        QCOMPARE(findServer(member->root->store()->state(), shared.serverId)->name, QStringLiteral("Guild Hall"));

        // The pattern is drawn behind the server's chat.
        QTRY_VERIFY(view.shown("chatWallpaper"));
        // The wallpaper item being shown does not say that it draws anything, so the property is
        // checked as well.
        QVERIFY(view.find("chatWallpaper")->property("hasPattern").toBool());
        view.grab(QStringLiteral("chat_wallpaper_") + language);

        QmlWindow memberView(QStringLiteral("server_views"));
        QVERIFY(memberView.load(member->root.get(), "Main { }", QSize(1100, 700)));
        member->root->store()->setActiveServer(shared.serverId);
        QTRY_VERIFY(memberView.shown("sidebarHeader"));
        memberView.click("sidebarHeader");
        QTRY_VERIFY(memberView.shown("headerServerSettings"));
        // The owner's header menu offers this entry in the invitations test; a plain member must
        // not get it.
        QVERIFY(!memberView.shown("headerInviteFriends"));
        memberView.click("headerServerSettings");
        // The member can still open the settings, but finds the note in place of the general tab.
        QTRY_VERIFY(memberView.shown("notOwnerNote"));
        QVERIFY(!memberView.shown("generalTab"));
    }

    // The channel settings of a forum: the slow mode and who may create topics are saved in
    // order, then the toast and the dialog closes.
    void channelSettingsDialog()
    {
        auto owner = account("mod");
        const ServerPtr made = await(owner->root->servers()->createServer(QStringLiteral("Forums")));
        QVERIFY(made);
        QVERIFY(await(owner->root->servers()->addChannel(made->id, QStringLiteral("ideas"), QStringLiteral("forum"))));
        // A new channel is added at the end, so the last one is the forum just made.
        const QString forumId = findServer(owner->root->store()->state(), made->id)->channels->back().id;

        QmlWindow view(QStringLiteral("server_views"));
        QVERIFY(view.load(owner->root.get(), "Main { }", QSize(1100, 1100)));
        QTRY_VERIFY(findServer(owner->root->store()->state(), made->id));
        owner->root->store()->setActiveServer(made->id);
        // The settings button is waited for on this channel's row below, so the forum is made the
        // active room first.
        owner->root->store()->setActiveRoom(forumId);
        QQuickItem* row = nullptr;
        // The row may not exist yet, so the lookup is repeated inside the wait and its result kept
        // for the lines below. The inner brackets turn the assignment into the value being tested.
        QTRY_VERIFY((row = view.find("channel_" + forumId)) != nullptr);
        QTRY_VERIFY(row->findChild<QQuickItem*>(QStringLiteral("channelSettings"))->isVisible());
        view.click(row->findChild<QQuickItem*>(QStringLiteral("channelSettings")));
        QTRY_VERIFY(view.shown("channelSettingsDialog"));
        QVERIFY(view.shown("forumDescriptionField"));
        QVERIFY(view.shown("createPostsRoleChoice"));
        QCOMPARE(view.text("channelNameField"), QStringLiteral("ideas"));

        // Raises the signal of a choice directly, without opening the list. Index 3 ends up as the
        // 30 checked below.
        QMetaObject::invokeMethod(view.find("slowmodeChoice"), "activated", Q_ARG(int, 3)); // 30 seconds
        // The named item is a wrapper; the control with the signal sits inside it.
        QQuickItem* topics = view.find("createPostsRoleChoice")->findChild<QQuickItem*>(QStringLiteral("roleChoice"));
        // Index 1 must arrive in the store as "moderator".
        QMetaObject::invokeMethod(topics, "activated", Q_ARG(int, 1)); // moderators and the owner
        view.click("forumDescriptionField");
        view.type(QStringLiteral("Share ideas"));
        view.grab(QStringLiteral("channel_settings_ru"));
        view.click("channelSettingsSave");
        QTRY_VERIFY(!view.shown("channelSettingsDialog"));
        // This plain pointer leads into the server record held by the store, so the three checks
        // follow at once, with no waiting in between that could replace the record.
        const ChannelRecord* forum = findServer(owner->root->store()->state(), made->id)->findChannel(forumId);
        QCOMPARE(forum->slowmode, 30);
        QCOMPARE(forum->createPostsRole, QStringLiteral("moderator"));
        QCOMPARE(forum->description, QStringLiteral("Share ideas"));
        bool toasted = false;
        // Other toasts may be in the list too, so the whole list is searched for the text instead
        // of taking the last one.
        for (const ToastRecord& toast : *owner->root->store()->state().toasts)
            toasted = toasted || toast.text == QStringLiteral("Настройки канала сохранены");
        QVERIFY(toasted);
    }

    // Discovery lists the public server found by name; "Вступить" joins, opens it and closes.
    void discovery_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("ru") << "ru";
        QTest::newRow("en") << "en";
    }
    void discovery()
    {
        QFETCH(QString, language);
        auto owner = account("owner");
        // The language is part of the name because both rows use the same service: when the second
        // row searches, the server of the first is still public there.
        const QString name = QStringLiteral("Public ") + language;
        const ServerPtr open = await(owner->root->servers()->createServer(name));
        QVERIFY(open);
        // The server keeps its name. The edit is there to make it public, so that a stranger's
        // search can find it, and to give it a description.
        ServerEdit publish;
        publish.name = name;
        publish.isPublic = true;
        publish.description = QStringLiteral("Board games every Friday");
        // Despite its name, renameServer sends the whole edit, with the public switch and the
        // description.
        QVERIFY(await(owner->root->servers()->renameServer(open->id, publish)));

        auto guest = account("seeker");
        guest->root->setLanguage(language);
        QmlWindow view(QStringLiteral("server_views"));
        QVERIFY(view.load(guest->root.get(), "Main { }", QSize(1100, 760)));
        QTRY_COMPARE(guest->root->store()->state().servers->size(), 1u);
        view.click("discoveryButton");
        QTRY_VERIFY(view.shown("discoveryDialog"));
        // The search field has the focus as soon as the dialog opens, so the name is typed without
        // a click.
        QVERIFY(view.find("discoverySearch")->hasActiveFocus());
        view.type(name);
        // Looked up as a QObject, since the model need not be a visual item.
        QObject* search = view.find("discoveryDialog")->findChild<QObject*>(QStringLiteral("discoveryModel"));
        QVERIFY(search);
        // Typing does not start the search at once. A search still due and one under way both have
        // to be over, or the results could be read too early.
        QTRY_VERIFY(!search->property("due").toBool() && !search->property("searching").toBool());
        // Exactly one hit is expected, so the server published for the other language must not
        // match the full name.
        QCOMPARE(search->property("results").toList().size(), 1);
        QVERIFY(view.shown("discovered_" + open->id));
        view.grab(QStringLiteral("discovery_") + language);
        view.click(view.find("discovered_" + open->id)->findChild<QQuickItem*>(QStringLiteral("discoveryJoin")));
        QTRY_VERIFY(!view.shown("discoveryDialog"));
        // Not waited for: the dialog may close only after the joined server has become the active
        // one.
        QCOMPARE(guest->root->store()->state().activeServerId, open->id);
    }
};

// These tests load QML windows, so they use the main with a GUI, unlike the tests of the pure
// rules.
VEMRA_TEST_MAIN(TestServerViews)
#include "tst_server_views.moc"
