// The profile view, the user card, the user menu and the report dialog loaded offscreen over
// client roots that talk to the real local service: what they show of another user, and what
// their buttons change at the service.

#include "community/community_actions.h"
#include "community/profile_rules.h"
#include "devservice_process.h"
#include "frame/client_root.h"
#include "i18n/time_format.h"
#include "net/api.h"
#include "qml_window.h"
#include "service_clients.h"
#include "state/app_store.h"
#include "test_main.h"
#include "views_plugin.h"

#include <QDir>
#include <QJsonArray>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace vemra::client;
using namespace vemra::client::testing;
using namespace vemra::client::net::test;
using vemra::client::net::ApiResult;

namespace {

QCoro::Task<void> markEnded(QCoro::Task<void> task, std::shared_ptr<bool> ended)
{
    co_await std::move(task);
    *ended = true;
}

// Runs the event loop until the task ends.
void finish(QCoro::Task<void>&& task)
{
    auto ended = std::make_shared<bool>(false);
    auto waiter = markEnded(std::move(task), ended);
    QTRY_VERIFY_WITH_TIMEOUT(*ended, 15000);
}

// A realtime presence entry written now (so a REST refresh leaves it alone).
void setPresence(AppStore& store, const QString& userId, const QString& status, qint64 lastSeen = 0)
{
    AppState s = store.state();
    QMap<QString, UserStatusEntry> map = *s.userStatuses;
    UserStatusEntry entry;
    entry.status = status;
    entry.lastSeen = lastSeen;
    entry.ts = QDateTime::currentMSecsSinceEpoch();
    map.insert(userId, entry);
    s.userStatuses = makeMap(std::move(map));
    store.apply(std::move(s));
}

QStringList toastTexts(const AppStore& store)
{
    QStringList out;
    for (const ToastRecord& t : *store.state().toasts)
        out << t.text;
    return out;
}

bool friendsAtService(ServiceAccount& a, const QString& otherId)
{
    const ApiResult friends = awaitApi(a.root->api().getFriends());
    for (const QJsonValue& f : friends.object().value("friends").toArray()) {
        if (f.toObject().value("id").toString() == otherId)
            return true;
    }
    return false;
}

bool requestAtService(ServiceAccount& target, const QString& fromId)
{
    const ApiResult requests = awaitApi(target.root->api().getFriendRequests());
    for (const QJsonValue& r : requests.object().value("requests").toArray()) {
        if (r.toObject().value("id").toString() == fromId)
            return true;
    }
    return false;
}

// The overlays as the root view places them, above `content`.
QByteArray overlaysOver(const QByteArray& content)
{
    return "Item {\nfunction openReport(t, i, n) { ProfileOverlays.openReport(t, i, n) }\n" + content
        + "\nHoverCard { anchors.fill: parent }\nUserMenu { anchors.fill: parent }\n"
          "ReportDialog { anchors.fill: parent }\nToastStack { anchors.fill: parent }\n}";
}

} // namespace

class TestPeopleViews : public QObject {
    Q_OBJECT
    DevServiceProcess m_service;
    SignedInAccounts account { m_service };

    void respondOnce(const QString& path, const char* method, int status, const QJsonValue& body)
    {
        int code = 0;
        m_service.post("/__test__/respond",
            { { "path", path }, { "method", QString::fromLatin1(method) }, { "status", status }, { "body", body },
                { "times", 1 } },
            &code);
        QCOMPARE(code, 200);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_service.start(&error), qPrintable(error));
    }

    void cleanup() { m_service.post("/__test__/reset", {}); }

    // The profile of another user: card, tiles, medals from the service's counters, and the
    // friend button through request, friendship and removal.
    void profileOfAnotherUser()
    {
        auto viewer = account("viewer");
        auto target = account("target");
        // Five servers earn "builder"; nothing earns the message medals.
        for (int i = 0; i < 5; ++i)
            QVERIFY(awaitApi(target->root->api().createServer(QStringLiteral("srv%1").arg(i))).ok());

        QmlWindow view(QStringLiteral("people_views"));
        QVERIFY(view.load(viewer->root.get(),
            "ProfileView { overlay: true; userId: \"" + target->id().toUtf8() + "\" }", QSize(900, 900)));
        QTRY_COMPARE(
            view.item->property("model").value<QObject*>()->property("phase").toString(), QStringLiteral("found"));
        QCOMPARE(view.text("profileName"), target->name());
        QCOMPARE(view.text("profileNickname"), target->name());
        QVERIFY(view.shown("profileClose"));
        const ApiResult record = awaitApi(viewer->root->api().getUser(target->id()));
        const qint64 createdAt = qint64(record.object().value("user").toObject().value("createdAt").toDouble());
        QVERIFY(createdAt > 0);
        QCOMPARE(view.text("profileJoined"), i18n::formatDate("ru", QDateTime::fromMSecsSinceEpoch(createdAt).date()));
        // Both dates in the interface language, whatever the machine's locale.
        const QDate joined = QDateTime::fromMSecsSinceEpoch(createdAt).date();
        QCOMPARE(view.text("profileAbout"),
            "Пользователь платформы VEMRA Зарегистрирован " + i18n::formatDate("ru", joined) + ".");
        // The realtime entry decides; an offline one tells when the user was last seen.
        setPresence(*viewer->root->store(), target->id(), "offline", QDateTime::currentMSecsSinceEpoch() - 90'000);
        QTRY_COMPARE(view.text("profileStatus"), QStringLiteral("не в сети · был(а) в сети 1 минуту назад"));
        QVERIFY(!view.shown("profileActivity"));
        setPresence(*viewer->root->store(), target->id(), "dnd");
        QTRY_COMPARE(view.text("profileStatus"), QStringLiteral("не беспокоить"));

        // Medals: all nine, "builder" earned, the message medals locked.
        QVERIFY(view.shown("medal-builder"));
        QCOMPARE(view.find("medal-builder")->opacity(), 1.0);
        QCOMPARE(view.find("medal-first_words")->opacity(), 0.5);
        QCOMPARE(view.find("medal-first_words")->property("tip").toString(),
            QStringLiteral("🔒 Первые слова — Отправить 100 сообщений"));
        QCOMPARE(
            view.find("medal-builder")->property("tip").toString(), QStringLiteral("Строитель — Создать 5 серверов"));
        QVERIFY(!view.shown("profileNoMedals"));
        view.grab("profile_other_ru");

        // English names replace the service's for the known medals.
        viewer->root->setLanguage("en");
        QTRY_COMPARE(view.find("medal-mic_check")->property("tip").toString(),
            QStringLiteral("🔒 Microphone — Spend 5 hours in voice channels"));
        QCOMPARE(view.text("profileFriend"), QStringLiteral("Add Friend"));
        QTRY_COMPARE(view.text("profileJoined"), i18n::formatDate("en", joined));
        QCOMPARE(view.text("profileAbout"), "VEMRA platform user. Registered " + i18n::formatDate("en", joined) + ".");
        view.grab("profile_other_en");
        viewer->root->setLanguage("ru");

        // Call button follows the user's own switch.
        QVERIFY(view.shown("profileCall"));
        AppState noCalls = viewer->root->store()->state();
        noCalls.showCallButton = false;
        viewer->root->store()->apply(noCalls);
        QVERIFY(!view.shown("profileCall"));

        // Friend button: request, then (accepted) remove.
        QCOMPARE(view.text("profileFriend"), QStringLiteral("Добавить в друзья"));
        view.click("profileFriend");
        QTRY_COMPARE(view.text("profileFriend"), QStringLiteral("Запрос отправлен"));
        QVERIFY(!view.find("profileFriend")->isEnabled());
        QVERIFY(requestAtService(*target, viewer->id()));
        QVERIFY(awaitApi(target->root->api().acceptFriendRequest(viewer->id())).ok());
        finish(viewer->root->community()->refreshFriends());
        QTRY_COMPARE(view.text("profileFriend"), QStringLiteral("Удалить"));
        view.click("profileFriend");
        QTRY_COMPARE(view.text("profileFriend"), QStringLiteral("Добавить в друзья"));
        QVERIFY(!friendsAtService(*viewer, target->id()));

        // A failed request: the service's message as an error toast; the button stays.
        respondOnce(
            "/api/users/" + target->id() + "/friend-request", "POST", 403, QJsonObject { { "error", "Запрещено" } });
        view.click("profileFriend");
        QTRY_VERIFY(toastTexts(*viewer->root->store()).contains("Запрещено"));
        QTRY_VERIFY(view.find("profileFriend")->isEnabled());
        QCOMPARE(view.text("profileFriend"), QStringLiteral("Добавить в друзья"));

        // "Написать" opens the conversation and closes the profile.
        viewer->root->store()->setViewProfileId(target->id());
        view.click("profileMessage");
        const QString dm = "dm_" + std::min(viewer->id(), target->id()) + "_" + std::max(viewer->id(), target->id());
        QCOMPARE(viewer->root->store()->state().activeRoom, dm);
        QVERIFY(viewer->root->store()->state().viewProfileId.isEmpty());
    }

    void ownAndMissingProfiles()
    {
        auto me = account("self");
        me->root->store()->apply([&] {
            AppState s = me->root->store()->state();
            s.myStatus = QStringLiteral("dnd");
            s.myActivity = QStringLiteral("Dota 2");
            return s;
        }());
        QmlWindow view(QStringLiteral("people_views"));
        QVERIFY(view.load(
            me->root.get(), "ProfileView { overlay: false; userId: \"" + me->id().toUtf8() + "\" }", QSize(800, 900)));
        QTRY_COMPARE(
            view.item->property("model").value<QObject*>()->property("phase").toString(), QStringLiteral("found"));
        QVERIFY(!view.shown("profileActions"));
        QVERIFY(!view.shown("profileClose"));
        QCOMPARE(view.text("profileStatus"), QStringLiteral("не беспокоить"));
        QCOMPARE(view.text("profileActivity"), QStringLiteral("🎮 Играет в Dota 2"));

        view.item->setProperty("userId", QStringLiteral("no-such-user"));
        QTRY_VERIFY(view.shown("profileMissing"));
        QCOMPARE(view.text("profileMissing"), QStringLiteral("Профиль не найден"));
        QVERIFY(!view.shown("profileName"));
    }

    // Reports of a user and of a message: reasons, details, the service's refusal, the tick.
    void reportDialog()
    {
        auto me = account("reporter");
        auto other = account("reported");
        const QString dm = "dm_" + std::min(me->id(), other->id()) + "_" + std::max(me->id(), other->id());
        const ApiResult sent = awaitApi(other->root->api().sendDMMessage(dm, QStringLiteral("плохое сообщение")));
        QVERIFY(sent.ok());
        const QString messageId = sent.object().value("message").toObject().value("id").toString();
        QVERIFY(!messageId.isEmpty());

        QmlWindow view(QStringLiteral("people_views"));
        QVERIFY(view.load(me->root.get(), overlaysOver(""), QSize(900, 700)));
        QObject* overlays = view.item.get();

        // Reporting oneself: the service refuses; the dialog stays with its choice.
        QMetaObject::invokeMethod(
            overlays, "openReport", Q_ARG(QVariant, "user"), Q_ARG(QVariant, me->id()), Q_ARG(QVariant, me->name()));
        QTRY_VERIFY(view.shown("reportDialog"));
        QCOMPARE(view.text("reportTitle"), QStringLiteral("Пожаловаться"));
        QCOMPARE(view.text("reportTarget"), "На пользователя «" + me->name() + "»");
        QVERIFY(!view.find("reportSend")->isEnabled());
        view.click("reason-0");
        QVERIFY(view.find("reportSend")->isEnabled());
        view.click("reportSend");
        QTRY_VERIFY(toastTexts(*me->root->store()).contains("Нельзя пожаловаться на самого себя"));
        QTRY_VERIFY(view.find("reportSend")->isEnabled());
        QVERIFY(view.shown("reportDialog"));
        QVERIFY(!view.shown("reportSent"));

        // A message, with details: sent, ticked, closed.
        QMetaObject::invokeMethod(overlays, "openReport", Q_ARG(QVariant, "message"), Q_ARG(QVariant, messageId),
            Q_ARG(QVariant, other->name()));
        QCOMPARE(view.text("reportTarget"), "На сообщение пользователя «" + other->name() + "»");
        QVERIFY(!view.find("reportSend")->isEnabled()); // the choice starts over
        view.click("reason-1");
        view.find("reportDetails")->setProperty("text", QStringLiteral("  оскорбляет  "));
        QObject* model = view.find("reportDialog")->property("model").value<QObject*>();
        QCOMPARE(model->property("details").toString(), QStringLiteral("  оскорбляет  "));
        QString reason;
        QMetaObject::invokeMethod(model, "reasonText", Q_RETURN_ARG(QString, reason));
        QCOMPARE(reason, QStringLiteral("Оскорбление или травля — оскорбляет"));
        view.grab("report_dialog");
        view.click("reportSend");
        QTRY_VERIFY(view.shown("reportSent"));
        QVERIFY(toastTexts(*me->root->store()).contains("Жалоба отправлена модерации"));
        QCOMPARE(
            view.texts("reportSent"), (QStringList { "✓", "Жалоба отправлена", "Модерация проверит и примет меры" }));
        view.grab("report_sent");
        QTRY_VERIFY(!view.shown("reportDialog"));

        // Details are capped at 300 characters.
        QMetaObject::invokeMethod(overlays, "openReport", Q_ARG(QVariant, "user"), Q_ARG(QVariant, other->id()),
            Q_ARG(QVariant, other->name()));
        view.find("reportDetails")->setProperty("text", QString(350, QLatin1Char('x')));
        QCOMPARE(view.find("reportDetails")->property("text").toString().size(), 300);
        QCOMPARE(model->property("details").toString().size(), 300);
    }

    // A message row of a shared server: hovering the author opens the card beside the name, the
    // right click opens the user menu; its friend entry asks the service.
    void cardAndMenuFromAMessageRow()
    {
        auto me = account("reader");
        auto author = account("writer");
        const SharedServer shared = shareServer(*author->root, *me->root, QStringLiteral("Клуб"));
        QVERIFY(awaitApi(author->root->api().sendChannelMessage(shared.textChannelId, QStringLiteral("привет"))).ok());
        me->root->store()->openChannel(shared.textChannelId);
        finish(me->root->community()->refreshServerMembers(shared.serverId));
        setPresence(*me->root->store(), author->id(), "dnd");

        QmlWindow view(QStringLiteral("people_views"));
        QVERIFY(view.load(me->root.get(),
            overlaysOver(
                "TextChannelView { width: 700; height: 600; channelId: \"" + shared.textChannelId.toUtf8() + "\" }"),
            QSize(1000, 600)));
        QTRY_VERIFY(view.find("authorName") && view.shown("authorName"));

        view.hover("authorName");
        QVERIFY(!view.shown("hoverCard")); // only after the open delay
        QTRY_VERIFY(view.shown("hoverCard"));
        QCOMPARE(view.text("cardName"), author->name());
        QCOMPARE(view.text("cardRole"), QStringLiteral("Владелец сервера"));
        QCOMPARE(view.text("cardStatus"), QStringLiteral("Не беспокоить"));
        QCOMPARE(view.text("cardMessageButton"), QStringLiteral("Написать сообщение"));
        QQuickItem* name = view.find("authorName");
        QQuickItem* card = view.find("hoverCard");
        // Beside the name, kept inside the window (the newest message sits at the window's foot).
        const QPointF expected = hoverCardPosition(
            QRectF(name->mapToScene(QPointF(0, 0)), name->size()), card->size(), view.window.size());
        QCOMPARE(card->x(), expected.x());
        QCOMPARE(card->y(), expected.y());
        view.grab("hover_card");

        // Into the card: it stays; away from both: it goes.
        view.hover("hoverCard");
        QTest::qWait(400);
        QVERIFY(view.shown("hoverCard"));
        QTest::mouseMove(&view.window, QPoint(990, 590));
        QTRY_VERIFY(!view.shown("hoverCard"));

        // A click on the card opens the profile and closes it.
        view.hover("authorName");
        QTRY_VERIFY(view.shown("hoverCard"));
        QTest::mouseClick(&view.window, Qt::LeftButton, {}, card->mapToScene(QPointF(30, 100)).toPoint());
        QCOMPARE(me->root->store()->state().viewProfileId, author->id());
        QVERIFY(!view.shown("hoverCard"));
        me->root->store()->setViewProfileId(QString());

        // The user menu on the author.
        view.click("authorName", Qt::RightButton);
        QTRY_VERIFY(view.shown("userMenu"));
        QCOMPARE(view.text("userMenu-profile"), QStringLiteral("Просмотр профиля"));
        QCOMPARE(view.text("userMenu-friend"), QStringLiteral("Добавить в друзья"));
        QCOMPARE(view.text("userMenu-report"), QStringLiteral("Пожаловаться"));
        QCOMPARE(view.text("userMenu-copyId"), QStringLiteral("Копировать ID"));
        view.grab("user_menu");
        view.click("userMenu-friend");
        QTRY_COMPARE(view.text("userMenu-friend"), QStringLiteral("Запрос отправлен"));
        QVERIFY(!view.find("userMenu-friend")->isEnabled());
        QVERIFY(view.shown("userMenu"));
        QVERIFY(requestAtService(*author, me->id()));

        // "Пожаловаться" opens the report dialog on the person above the menu.
        view.click("userMenu-report");
        QTRY_VERIFY(view.shown("reportDialog"));
        QCOMPARE(view.text("reportTarget"), "На пользователя «" + author->name() + "»");
        QTest::keyClick(&view.window, Qt::Key_Escape);
        QTRY_VERIFY(!view.shown("reportDialog"));

        // The menu below has the keyboard again: Escape closes it.
        QVERIFY(view.shown("userMenu"));
        view.key(Qt::Key_Escape);
        QVERIFY(!view.shown("userMenu"));

        // A friend gets "Удалить из друзей", which closes the menu and ends the friendship.
        QVERIFY(awaitApi(author->root->api().acceptFriendRequest(me->id())).ok());
        finish(me->root->community()->refreshFriends());
        view.click("authorName", Qt::RightButton);
        QTRY_VERIFY(view.shown("userMenu"));
        QCOMPARE(view.text("userMenu-friend"), QStringLiteral("Удалить из друзей"));
        respondOnce("/api/friends/" + author->id(), "DELETE", 500, QJsonValue());
        view.click("userMenu-friend");
        QVERIFY(!view.shown("userMenu"));
        QTRY_VERIFY(toastTexts(*me->root->store()).contains("Ошибка 500"));
        QVERIFY(friendsAtService(*me, author->id()));
        view.click("authorName", Qt::RightButton);
        QTRY_VERIFY(view.shown("userMenu"));
        view.click("userMenu-friend");
        QTRY_VERIFY(!friendsAtService(*me, author->id()));

        // A press outside closes the menu.
        view.click("authorName", Qt::RightButton);
        QTRY_VERIFY(view.shown("userMenu"));
        QTest::mouseClick(&view.window, Qt::LeftButton, {}, QPoint(980, 20));
        QVERIFY(!view.shown("userMenu"));
    }
};

VEMRA_TEST_MAIN(TestPeopleViews)
#include "tst_people_views.moc"
