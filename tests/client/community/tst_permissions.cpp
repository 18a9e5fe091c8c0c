/*
 * Checks which actions, tabs and menu entries a member gets on a server, how the member list is
 * grouped, and which texts the server log shows. Most slots are tables: Qt runs the _data slot
 * first and then the slot of the same name once for each row. Roles and members are built in
 * memory by small helpers, so no service is involved and the slots can run in any order. A
 * recurring point is the difference between the base role (owner, moderator, member), the
 * permission keys and the custom roles, which the functions weigh differently.
 */
#include "community/member_list.h"
#include "community/permissions.h"
#include "test_main.h"

#include <QTest>

using namespace vemra::client;
using namespace vemra::client::permissions;

namespace {

// A typed empty list for the table rows. A bare {} cannot stand to the right of <<, and QTest
// expects the streamed type to match the column type.
const QStringList none;

// Builds a role list in the order given, without sorting it. The id also serves as the name, which
// is why a group label can later be compared with an id. Ids must be Latin-1, because they pass
// through QLatin1String.
List<RoleRecord> rolesAt(std::initializer_list<std::pair<const char*, int>> positions)
{
    std::vector<RoleRecord> roles;
    for (const auto& [id, position] : positions) {
        RoleRecord role;
        role.id = QLatin1String(id);
        role.name = QLatin1String(id);
        role.position = position;
        roles.push_back(role);
    }
    return makeList(roles);
}

// Makes the user "me" with the given roles. The ids are not checked against any role list, so a
// test can hand out a role such as "gone" that the list does not contain.
MemberRecord holding(const QStringList& roleIds)
{
    MemberRecord member;
    member.id = QStringLiteral("me");
    for (const QString& id : roleIds)
        member.roles.push_back({ id, id, {} });
    return member;
}

} // namespace

// Qt pairs each table with its test by name: renaming a slot without its _data partner leaves the
// test without rows, and its QFETCH calls then fail.
class TestPermissions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The owner passes without any key, and "administrator" stands for keys that are not listed.
    // The word "moderator" grants nothing by itself here: with an empty list, kickMembers is
    // refused.
    void serverPermission_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("granted");
        QTest::newRow("owner without a list") << "owner" << none << "banMembers" << true;
        QTest::newRow("moderator without a list") << "moderator" << none << "kickMembers" << false;
        QTest::newRow("member with the key") << "member" << QStringList { "kickMembers" } << "kickMembers" << true;
        QTest::newRow("member with another key") << "member" << QStringList { "kickMembers" } << "banMembers" << false;
        QTest::newRow("administrator holds every key")
            << "member" << QStringList { "administrator" } << "manageRoles" << true;
    }
    void serverPermission()
    {
        QFETCH(QString, base);
        QFETCH(QStringList, permissions);
        QFETCH(QString, key);
        QTEST(hasServerPermission(base, permissions, key), "granted");
    }

    // A requirement is either a base role, where owner ranks above moderator and moderator above
    // member, or "role:" followed by the id of a custom role. An empty requirement is the same as
    // "member".
    void roleRequirement_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<QStringList>("ownRoles");
        QTest::addColumn<QString>("requirement");
        QTest::addColumn<bool>("met");
        QTest::newRow("empty means member") << "member" << none << none << "" << true;
        QTest::newRow("member below moderator") << "member" << none << none << "moderator" << false;
        QTest::newRow("moderator meets moderator") << "moderator" << none << none << "moderator" << true;
        QTest::newRow("moderator below owner") << "moderator" << none << none << "owner" << false;
        QTest::newRow("holder of the role") << "member" << none << QStringList { "R" } << "role:R" << true;
        // A higher base role does not replace a custom one: the moderator holds S, the requirement
        // asks for R, and the answer is no. Only the owner and an administrator pass without
        // holding R, as the next two rows show.
        QTest::newRow("moderator without the role") << "moderator" << none << QStringList { "S" } << "role:R" << false;
        QTest::newRow("owner without the role") << "owner" << none << none << "role:R" << true;
        QTest::newRow("administrator without the role")
            << "member" << QStringList { "administrator" } << none << "role:R" << true;
        // A base role outside the known three fails even the lowest requirement, so an unexpected
        // value grants nothing.
        QTest::newRow("unknown base role") << "guest" << none << none << "member" << false;
    }
    void roleRequirement()
    {
        QFETCH(QString, base);
        QFETCH(QStringList, permissions);
        QFETCH(QStringList, ownRoles);
        QFETCH(QString, requirement);
        QTEST(meetsRoleRequirement(base, permissions, ownRoles, requirement), "met");
    }

    // The menu rule is stricter than hasServerPermission(): the exact key is needed, and
    // "administrator" does not stand in for it. Ownership suffices, whether it comes from the role
    // or from the owner id.
    void menuPermission_data()
    {
        QTest::addColumn<QString>("myRole");
        QTest::addColumn<QString>("ownerId");
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<bool>("offered");
        QTest::newRow("owner by role") << "owner"
                                       << "x" << none << true;
        // The role is empty, as when the service leaves it out, and the owner id equals the user
        // id "me" that the test passes in.
        QTest::newRow("owner by ownership") << ""
                                            << "me" << none << true;
        QTest::newRow("the key itself") << "member"
                                        << "x" << QStringList { "timeoutMembers" } << true;
        QTest::newRow("administrator alone") << "member"
                                             << "x" << QStringList { "administrator" } << false;
        QTest::newRow("moderator without the key") << "moderator"
                                                   << "x" << QStringList { "kickMembers" } << false;
    }
    void menuPermission()
    {
        QFETCH(QString, myRole);
        QFETCH(QString, ownerId);
        QFETCH(QStringList, permissions);
        // Only the role, the owner id and the key list are set; the rest of the record keeps its
        // defaults.
        ServerRecord server;
        server.myRole = myRole;
        server.ownerId = ownerId;
        server.myPermissions = permissions;
        QTEST(hasMenuPermission(server, QStringLiteral("me"), QStringLiteral("timeoutMembers")), "offered");
    }

    // The base role is found in steps: the role given by the service, then a match of the owner
    // id, then plain member. ownsServer() must agree with it at both steps tested here.
    void baseRoleOfServer()
    {
        ServerRecord server;
        server.myRole.clear(); // the service did not say
        server.ownerId = QStringLiteral("me");
        QCOMPARE(baseRole(server, QStringLiteral("me")), ownerRole);
        QVERIFY(ownsServer(server, QStringLiteral("me")));
        // The service's word wins over the ownership field.
        server.myRole = moderatorRole;
        QCOMPARE(baseRole(server, QStringLiteral("me")), moderatorRole);
        // The owner id is still "me" at this point. A test of that field alone would wrongly
        // answer yes.
        QVERIFY(!ownsServer(server, QStringLiteral("me")));
        server.myRole.clear();
        QCOMPARE(baseRole(server, QStringLiteral("other")), memberRole);
        // An empty user id, as before a login, does not match the owner and falls back to member.
        QCOMPARE(baseRole(server, QString()), memberRole);
    }

    // The user holds roles at positions 2 and 5 (and one the list does not know, which counts 99).
    void whoManagesWhichRole_data()
    {
        QTest::addColumn<bool>("owner");
        QTest::addColumn<QStringList>("held");
        QTest::addColumn<QStringList>("manageable");
        // The owner holds no custom role, so there is no top position, and still every role is
        // manageable. The owner flag must be looked at before the position.
        QTest::newRow("owner manages all") << true << none << QStringList { "p1", "p2", "p3", "p5", "p7" };
        // A smaller position ranks higher. The held roles count as 5, 2 and 99, so the top is 2
        // and only roles with a position above 2 are left: p3, p5 and p7. The user's own p5 is
        // among them, but p2 is not, because an equal position is not enough.
        QTest::newRow("below the top position only")
            << false << QStringList { "p5", "p2", "gone" } << QStringList { "p3", "p5", "p7" };
        QTest::newRow("no custom role, nothing") << false << none << none;
        // The top position is 99 here, and no role in the list lies below that, so the result is
        // empty just as without any role.
        QTest::newRow("an unknown role alone ranks last") << false << QStringList { "gone" } << none;
    }
    void whoManagesWhichRole()
    {
        QFETCH(bool, owner);
        QFETCH(QStringList, held);
        QFETCH(QStringList, manageable);
        const List<RoleRecord> roles = rolesAt({ { "p1", 1 }, { "p2", 2 }, { "p3", 3 }, { "p5", 5 }, { "p7", 7 } });
        // The result is optional: a member without custom roles has no top position, which is not
        // the same as position 0.
        const std::optional<int> top = topPosition(holding(held), roles);
        QStringList assignable;
        for (const RoleRecord& role : assignableRoles(owner, top, roles))
            assignable << role.id;
        // Compares the order as well as the content, so the assignable roles must come out in the
        // order of the role list.
        QCOMPARE(assignable, manageable);
        // The single check has to agree with the list for every role, those outside it included.
        // Otherwise a role could be offered in one place and refused in another.
        for (const RoleRecord& role : *roles)
            QCOMPARE(mayManageRole(owner, top, role.position), manageable.contains(role.id));
    }

    // "general" and "members" appear in every row, and the other tabs are added by rights. The
    // order is fixed and is compared too: "log" comes after "bans" and before "roles", whichever
    // right opened it.
    void settingsTabsShown_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<QStringList>("tabs");
        const QStringList all { "general", "members", "bans", "log", "roles" };
        QTest::newRow("owner") << "owner" << none << all;
        QTest::newRow("administrator") << "member" << QStringList { "administrator" } << all;
        QTest::newRow("plain member") << "member" << none << QStringList { "general", "members" };
        // The base role alone opens the log for a moderator, but neither the bans nor the roles.
        QTest::newRow("moderator reads the log") << "moderator" << none << QStringList { "general", "members", "log" };
        // One key can open two tabs: banMembers brings its own tab and the log.
        QTest::newRow("banning member") << "member" << QStringList { "banMembers" }
                                        << QStringList { "general", "members", "bans", "log" };
        QTest::newRow("role manager") << "member" << QStringList { "manageRoles" }
                                      << QStringList { "general", "members", "log", "roles" };
        QTest::newRow("message manager") << "member" << QStringList { "manageMessages" }
                                         << QStringList { "general", "members", "log" };
        // manageInvites opens no tab, not even the log, so holding some key is not enough for it.
        QTest::newRow("invites alone") << "member" << QStringList { "manageInvites" }
                                       << QStringList { "general", "members" };
    }
    void settingsTabsShown()
    {
        QFETCH(QString, base);
        QFETCH(QStringList, permissions);
        QTEST(settingsTabs(base, permissions), "tabs");
    }

    // The first two columns describe the acting user, the next two the target, and the last three
    // the buttons expected. Appointing is offered to the owner only, and no button is offered
    // against an owner.
    void membersTabActions_data()
    {
        QTest::addColumn<QString>("mine");
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("self");
        QTest::addColumn<bool>("appoint");
        QTest::addColumn<bool>("timeout");
        QTest::addColumn<bool>("kick");
        const QStringList both { "kickMembers", "timeoutMembers" };
        QTest::newRow("owner on a member") << "owner" << none << "member" << false << true << true << true;
        QTest::newRow("owner on themselves") << "owner" << none << "owner" << true << false << false << false;
        QTest::newRow("nobody acts on the owner") << "moderator" << both << "owner" << false << false << false << false;
        // With both keys in hand a moderator may time out another moderator but not kick them.
        // Against a plain member, in the next row, both are allowed.
        QTest::newRow("moderator on a moderator: time-out, no kick")
            << "moderator" << both << "moderator" << false << false << true << false;
        QTest::newRow("moderator on a member") << "moderator" << both << "member" << false << false << true << true;
        // The bar on kicking moderators applies to moderators, not to plain members: here the kick
        // key alone is enough. The time-out is refused because its key is missing.
        QTest::newRow("member with kick on a moderator")
            << "member" << QStringList { "kickMembers" } << "moderator" << false << false << false << true;
        QTest::newRow("member without rights") << "member" << none << "member" << false << false << false << false;
    }
    void membersTabActions()
    {
        QFETCH(QString, mine);
        QFETCH(QStringList, permissions);
        QFETCH(QString, target);
        QFETCH(bool, self);
        const MemberActions actions = memberTabActions(mine, permissions, target, self);
        QTEST(actions.appoint, "appoint");
        QTEST(actions.timeout, "timeout");
        QTEST(actions.kick, "kick");
    }

    // The details arrive as Russian text, and for English a few known forms are rewritten around
    // their variable part. "на 24 ч." keeps its 24 and becomes "for 24 h", and a role name in
    // guillemets is carried over untranslated.
    void logDetail_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("shown");
        QTest::newRow("created role") << "en"
                                      << "создана роль «Стража»"
                                      << "created role «Стража»";
        QTest::newRow("deleted role") << "en"
                                      << "удалена роль «A b»"
                                      << "deleted role «A b»";
        QTest::newRow("updated role") << "en"
                                      << "роль «Стража» обновлена"
                                      << "role «Стража» updated";
        QTest::newRow("hours") << "en"
                               << "на 24 ч."
                               << "for 24 h";
        QTest::newRow("minutes") << "en"
                                 << "1440 мин."
                                 << "1440 min";
        QTest::newRow("whole phrase") << "en"
                                      << "навсегда"
                                      << "forever";
        QTest::newRow("unknown kept") << "en"
                                      << "что-то своё"
                                      << "что-то своё";
        // The text starts like the update form, but that one ends in "обновлена", and the delete
        // form puts its verb first. As neither fits as a whole, the text is left untouched instead
        // of being half translated.
        QTest::newRow("a name that looks like a form stays") << "en"
                                                             << "роль «X» удалена"
                                                             << "роль «X» удалена";
        QTest::newRow("russian as it is") << "ru"
                                          << "на 24 ч."
                                          << "на 24 ч.";
    }
    void logDetail()
    {
        QFETCH(QString, language);
        QFETCH(QString, detail);
        QTEST(logDetailText(language, detail), "shown");
    }

    // Unknown values are handled in two ways: an unknown action is shown as its raw key, while an
    // unknown or empty join method becomes "неизвестно".
    void fixedTexts()
    {
        QCOMPARE(logActionText(QStringLiteral("kick")), QStringLiteral("выгнал участника"));
        QCOMPARE(logActionText(QStringLiteral("untimeout")), QStringLiteral("снял тайм-аут"));
        QCOMPARE(logActionText(QStringLiteral("server_explode")), QStringLiteral("server_explode"));
        const QList<std::pair<QString, QString>> joins { { "owner", "создатель сервера" },
            { "created", "создал сервер" }, { "link", "по ссылке-приглашению" }, { "invite", "по приглашению друга" },
            { "id", "по ID сервера" }, { "", "неизвестно" }, { "magic", "неизвестно" } };
        for (const auto& [method, text] : joins)
            QCOMPARE(joinMethodText(method), text);
        // The count and both ends of the key table are pinned, so adding, removing or moving a key
        // at either end needs a change here. The cast gives both sides of QCOMPARE the same type.
        QCOMPARE(permissionKeys().size(), size_t(13));
        QCOMPARE(permissionKeys().front().key, QStringLiteral("administrator"));
        QCOMPARE(permissionKeys().back().key, QStringLiteral("bypassSlowmode"));
    }

    // Groups and their order: the owner, role groups by position (a member under the first of
    // their roles only), moderators, everyone else; online first, then by shown name.
    void memberListGroups()
    {
        const auto person = [](const char* id, const char* role, QStringList roleIds, bool online) {
            MemberRecord m;
            m.id = QLatin1String(id);
            m.name = QLatin1String(id);
            m.role = QLatin1String(role);
            m.online = online;
            for (const QString& r : roleIds)
                m.roles.push_back({ r, r, {} });
            return m;
        };
        // The members are deliberately out of order, so neither the groups nor the names in them
        // can come out right by mere copying.
        const List<MemberRecord> members = makeList(std::vector<MemberRecord> {
            person("zed", "member", {}, true),
            person("amy", "member", {}, false),
            person("boss", "owner", {}, false),
            person("mod", "moderator", {}, true),
            person("two", "member", { "low", "high" }, true),
            person("ann", "member", { "high" }, false),
            person("ghost", "member", { "gone" }, true),
            person("ownerWithRole", "owner", { "low" }, true),
        });
        // "high" has the smaller position, so its group comes before "low". The member "two" lists
        // "low" first and is placed there, although "high" ranks above it.
        const List<RoleRecord> roles = rolesAt({ { "high", 1 }, { "low", 5 } });
        // Whether someone is online is decided by the function passed in, not by the grouping
        // itself. Here it simply reads the flag set by person().
        const auto groups = memberGroups(members, roles, [](const MemberRecord& m) { return m.online; });
        QStringList shown;
        for (const MemberGroup& group : groups) {
            QStringList ids;
            for (const MemberRecord& m : group.members)
                ids << m.id;
            shown << group.key + QLatin1Char(':') + ids.join(QLatin1Char(','));
        }
        // A custom role outweighs the base role: ownerWithRole is grouped under "low" and not with
        // the owner. An unknown role still gets a group, after the known ones and before the
        // moderators. In the last group zed precedes amy, because being online counts before the
        // name.
        QCOMPARE(shown,
            (QStringList { "owner:boss", "role:high:ann", "role:low:ownerWithRole,two", "role:gone:ghost",
                "moderators:mod", "members:zed,amy" }));
        // Reached only after the comparison above has passed, since QCOMPARE leaves the slot on a
        // mismatch; index 1 therefore exists.
        QCOMPARE(groups[1].label, QStringLiteral("high"));
    }

    // The name and colour set for the server win over the member's own, which serve as the
    // fallback while those are empty. Both cases run on one record, so the own values are still
    // present when they are overridden.
    void shownNameAndColour()
    {
        MemberRecord member;
        member.name = QStringLiteral("anna");
        member.nickColor = QStringLiteral("#111111");
        QCOMPARE(shownName(member), QStringLiteral("anna"));
        QCOMPARE(shownColor(member), QStringLiteral("#111111"));
        member.serverNick = QStringLiteral("Аня");
        member.roleColor = QStringLiteral("#222222");
        QCOMPARE(shownName(member), QStringLiteral("Аня"));
        QCOMPARE(shownColor(member), QStringLiteral("#222222"));
    }
};

VEMRA_TEST_GUILESS_MAIN(TestPermissions)
#include "tst_permissions.moc"
