"""Friends: requests and their outcomes, the privacy policies, FriendsChanged, presence and profile changes
reaching friends."""

import asyncio
import re
import unittest
from urllib.parse import quote

from .realtime import (Gateway, api, barrier_by, befriend, create_server, dm_room, join, new_user, ok, request_path, rest,
                       text_of)
from .support import ServiceTestCase

# What the client's add flow shows instead of the service's text (its REST layer's bare status text).
BARE_STATUS = re.compile(r"(Ошибка \d+)?")


def friend_ids(node, user):
    return [f["id"] for f in ok(api(node, user, "GET", "/api/friends"))["friends"]]


def request_ids(node, user):
    return [r["id"] for r in ok(api(node, user, "GET", "/api/friend-requests"))["requests"]]


def set_profile(node, user, **changes):
    return ok(api(node, user, "PATCH", f"/api/users/{user.id}", changes))["user"]


class FriendsTest(ServiceTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.ann, cls.bob = new_user(cls.node, "Ann"), new_user(cls.node, "Bob")

    def test_the_outcomes_of_adding_a_friend_by_nickname(self):
        n = self.node
        ada, ben, cy = (new_user(n, name) for name in ("Ada", "Ben", "Cy"))

        def add(user, nickname):
            """The client's add flow after its own self check: find by exact nickname, ask the first found."""
            found = ok(api(n, user, "GET", "/api/users/search?nickname=" + quote(nickname)))["users"]
            if not found:
                return "not found"
            reply = api(n, user, "POST", f"/api/users/{found[0]['id']}/friend-request")
            if reply.status != 200:
                return reply.status, reply.error
            return {k: reply.body[k] for k in ("already_friends", "already")}

        sent, already_sent, friends = ({"already_friends": False, "already": False},
                                       {"already_friends": False, "already": True},
                                       {"already_friends": True, "already": False})
        steps = [
            ("own nickname, other case (the narrow sheet sends it)", ada, "ADA", (400, "Нельзя добавить самого себя.")),
            ("nobody by that nickname", ada, "Bent", "not found"),
            ("a part of a nickname", ada, "Be", "not found"),
            ("a request, any letter case", ada, "bEN", sent),
            ("the same request again", ada, "Ben", already_sent),
            ("asking someone whose request waits answers it", ben, "Ada", friends),
            ("friends already", ada, "Ben", friends),
            ("friends already, from the other side", ben, "ada", friends),
            ("a new request beside a friendship", cy, "Ada", sent),
        ]
        for name, user, nickname, expected in steps:
            with self.subTest(name):
                self.assertEqual(add(user, nickname), expected)
        self.assertEqual(friend_ids(n, ada), [ben.id])
        self.assertEqual(friend_ids(n, ben), [ada.id])
        self.assertEqual(request_ids(n, ada), [cy.id], "incoming requests only, the friendship's are gone")
        self.assertEqual(request_ids(n, cy), [])

        refusals = [
            ("unknown user", ada, "POST", "/api/users/404/friend-request", 404),
            ("accept what was never asked", ada, "POST", request_path(self.bob, "accept"), 404),
            ("decline what was never asked", ada, "POST", request_path(self.bob, "decline"), 404),
            ("remove who is no friend", ada, "DELETE", f"/api/friends/{cy.id}", 404),
            ("no session", None, "POST", request_path(cy), 401),
        ]
        for name, user, method, path, status in refusals:
            with self.subTest(name):
                reply = api(n, user, method, path)
                self.assertEqual(reply.status, status)
                self.assertFalse(BARE_STATUS.fullmatch(reply.error),
                                 "a refusal carries its own text, which the client shows as it is")

    def test_request_and_call_policies_admit_friends_friends_of_friends_or_everyone(self):
        n = self.node
        owner, friend, fof, stranger = (new_user(n, name) for name in ("Pol", "PolFriend", "PolFoF", "Stranger"))
        befriend(n, owner, friend)
        befriend(n, friend, fof)
        admitted = {
            "everyone": {"PolFriend", "PolFoF", "Stranger"},
            "friends_of_friends": {"PolFriend", "PolFoF"},
            "friends": {"PolFriend"},
            "nobody": set(),
        }
        refusal = {"friends_of_friends": "Пользователь принимает заявки только от друзей своих друзей",
                   "friends": "Пользователь не принимает заявки в друзья",
                   "nobody": "Пользователь не принимает заявки в друзья"}
        for policy, expected in admitted.items():
            with self.subTest(policy=policy):
                set_profile(n, owner, friend_requests_policy=policy, call_policy=policy)
                callable_by = {u.nickname for u in (friend, fof, stranger)
                               if not ok(api(n, u, "GET", f"/api/users/{owner.id}"))["user"]["callsDisabled"]}
                self.assertEqual(callable_by, expected, "callsDisabled as each viewer sees it")
                for sender in (fof, stranger):
                    reply = api(n, sender, "POST", request_path(owner))
                    if sender.nickname in expected:
                        self.assertEqual(reply.body, {"already_friends": False, "already": False})
                        ok(api(n, sender, "POST", request_path(owner, "decline")))  # taken back
                    else:
                        self.assertEqual((reply.status, reply.error), (403, refusal[policy]))
                self.assertEqual(request_ids(n, owner), [])
        self.assertEqual(ok(api(n, friend, "POST", request_path(owner)))["already_friends"], True,
                         "a friend is told so whatever the policy")

        # The owner's own request may be answered although the policy is closed.
        ok(api(n, owner, "POST", request_path(stranger)))
        self.assertEqual(ok(api(n, stranger, "POST", request_path(owner)))["already_friends"], True)
        self.assertIn(stranger.id, friend_ids(n, owner))
        self.assertIs(ok(api(n, stranger, "GET", f"/api/users/{owner.id}"))["user"]["callsDisabled"], True,
                      "a friend cannot call a user who takes calls from nobody")
        set_profile(n, owner, call_policy="friends")
        self.assertIs(ok(api(n, stranger, "GET", f"/api/users/{owner.id}"))["user"]["callsDisabled"], False)

    def test_every_friendship_change_reaches_both_sides_and_no_one_else(self):
        n = self.node
        ann, bob = self.ann, self.bob
        eve = new_user(n, "Evie")
        steps = [  # who acts, on whom, how; the lists afterwards (Ann's friends, Bob's incoming requests)
            (ann, bob, "POST", request_path(bob), [], [ann.id]),
            (bob, ann, "POST", request_path(ann, "decline"), [], []),
            (ann, bob, "POST", request_path(bob), [], [ann.id]),
            (ann, bob, "POST", request_path(bob, "decline"), [], []),  # taken back by the sender
            (ann, bob, "POST", request_path(bob), [], [ann.id]),
            (bob, ann, "POST", request_path(ann, "accept"), [bob.id], []),
            (bob, ann, "DELETE", f"/api/friends/{ann.id}", [], []),
        ]

        async def run():
            async with Gateway(n, ann) as ann_gw, Gateway(n, bob) as bob_gw, Gateway(n, eve) as eve_gw:
                lists = []
                for actor, _, method, path, _, _ in steps:
                    self.assertEqual((await rest(n, actor, method, path)).status, 200, path)
                    await asyncio.gather(*(gw.next("FriendsChanged") for gw in (ann_gw, bob_gw)))
                    lists.append((await asyncio.to_thread(friend_ids, n, ann),
                                  await asyncio.to_thread(request_ids, n, bob)))
                # Barriers: a DM reaches each of them after anything sent before it.
                for other in (ann, eve):
                    await rest(n, bob, "POST", f"/api/dms/{dm_room(bob, other)}/messages", {"text": "barrier"})
                return lists, [await gw.events_until(text_of("ChatMessage", "barrier"))
                               for gw in (ann_gw, bob_gw, eve_gw)]

        lists, (ann_frames, bob_frames, eve_frames) = asyncio.run(run())
        self.assertEqual(lists, [(friends, requests) for *_, friends, requests in steps])
        for user, frames in ((ann, ann_frames), (bob, bob_frames)):
            self.assertEqual([f["user_id"] for f in frames if f["type"] == "FriendsChanged"], [],
                             "one event per change and side, all taken above")
        self.assertEqual([f for f in eve_frames if f["type"] == "FriendsChanged"], [])

        # The event names the user it goes to (the client refreshes only for itself), and it is replayed.
        async def replayed():
            async with Gateway(n, ann) as gw:
                await gw.send({"type": "Resync", "last_seq": 0})
                return await gw.events_until(lambda f: f["type"] in ("ResyncDone", "ResyncTooOld"))

        got = [f for f in asyncio.run(replayed()) if f["type"] == "FriendsChanged"]
        self.assertEqual([f["user_id"] for f in got], [ann.id] * len(steps))

    def test_lists_carry_the_wire_shapes(self):
        n = self.node
        kim, lee, max_ = (new_user(n, name) for name in ("Kim", "Lee", "Max"))
        set_profile(n, lee, avatar_frame="gold")
        befriend(n, kim, lee)
        ok(api(n, max_, "POST", request_path(kim)))
        friends = ok(api(n, kim, "GET", "/api/friends"))["friends"]
        self.assertEqual(friends, [{"id": lee.id, "nickname": "Lee", "avatar": "", "avatarFrame": "gold", "badge": "",
                                    "online": False, "status": "offline", "activity": "", "customStatus": "",
                                    "lastSeen": 0}])
        self.assertEqual(ok(api(n, kim, "GET", "/api/friend-requests"))["requests"],
                         [{"id": max_.id, "nickname": "Max", "avatar": "", "avatarFrame": "", "badge": ""}])
        for path in ("/api/friends", "/api/friend-requests"):
            self.assertEqual(api(n, None, "GET", path).status, 401)

    def test_presence_reaches_a_friend_who_shares_nothing_else(self):
        n = self.node
        pia, rex = new_user(n, "Pia"), new_user(n, "Rex")
        befriend(n, pia, rex)

        async def run():
            async with Gateway(n, rex) as rex_gw:
                async with Gateway(n, pia) as pia_gw:
                    online = await rex_gw.next("UserStatusChanged", where=lambda f: f["user_id"] == pia.id)
                    await pia_gw.send({"type": "SetCustomStatus", "custom_status": "в отпуске"})
                    custom = await rex_gw.next("UserStatusChanged", where=lambda f: f["user_id"] == pia.id)
                    async with Gateway(n, rex) as second:
                        snapshot = second.snapshot["users"]
                    profile = (await rest(n, rex, "GET", f"/api/users/{pia.id}")).body["user"]
                    listed = (await rest(n, rex, "GET", "/api/friends")).body["friends"][0]
                    # Invisible: offline for the others, on the gateway and on REST alike.
                    await pia_gw.send({"type": "SetStatus", "status": "offline"})
                    gone = await rex_gw.next("UserStatusChanged", where=lambda f: f["user_id"] == pia.id)
                    hidden = [(await rest(n, rex, "GET", f"/api/users/{pia.id}")).body["user"],
                              (await rest(n, rex, "GET", "/api/friends")).body["friends"][0]]
                # Leaving while invisible tells nothing new, not even when.
                after = (await rest(n, rex, "GET", f"/api/users/{pia.id}")).body["user"]

                # No longer friends: nothing of Pia reaches Rex.
                await rest(n, rex, "DELETE", f"/api/friends/{pia.id}")
                async with Gateway(n, pia) as pia_gw:
                    await pia_gw.send({"type": "SetStatus", "status": "dnd"})
                    # Frames of one socket are handled in order: the answer comes after the status is stored.
                    await pia_gw.send({"type": "Ping"})
                    await pia_gw.next("Pong")
                    async with Gateway(n, rex) as third:
                        late_snapshot = third.snapshot["users"]
                    barrier = await asyncio.to_thread(barrier_by, n, rex)
                    late = await rex_gw.events_until(barrier)
            return online, custom, snapshot, profile, listed, gone, hidden, after, late_snapshot, late

        online, custom, snapshot, profile, listed, gone, hidden, after, late_snapshot, late = asyncio.run(run())
        self.assertEqual((online["status"], custom["custom_status"]), ("online", "в отпуске"))
        self.assertEqual(snapshot, [{"user_id": pia.id, "status": "online", "activity": "",
                                     "custom_status": "в отпуске"}])
        self.assertEqual({k: profile[k] for k in ("online", "status", "customStatus")},
                         {"online": True, "status": "online", "customStatus": "в отпуске"})
        self.assertEqual({k: listed[k] for k in ("id", "online", "status", "customStatus")},
                         {"id": pia.id, "online": True, "status": "online", "customStatus": "в отпуске"})
        self.assertEqual(gone["status"], "offline")
        self.assertGreater(gone["last_seen"], 0)
        for record in hidden:
            self.assertEqual((record["online"], record["status"], record["lastSeen"]),
                             (False, "offline", gone["last_seen"]))
        self.assertEqual((after["online"], after["status"], after["lastSeen"]), (False, "offline", gone["last_seen"]))
        self.assertEqual(late_snapshot, [])
        self.assertEqual([f for f in late if f["type"] == "UserStatusChanged"], [])

    def test_profile_changes_reach_everyone_who_shows_the_user(self):
        n = self.node
        sam, pal, mate, chat, asker, other = (
            new_user(n, name) for name in ("Sam", "SamPal", "SamMate", "SamChat", "SamAsker", "SamOther"))
        befriend(n, sam, pal)
        join(n, sam, create_server(n, sam), mate)
        ok(api(n, chat, "POST", f"/api/dms/{dm_room(sam, chat)}/messages", {"text": "hi"}))
        ok(api(n, asker, "POST", request_path(sam)))
        audience = (sam, pal, mate, chat, asker)

        async def run():
            gateways = [Gateway(n, u) for u in (*audience, other)]
            for gw in gateways:
                await gw.__aenter__()
            try:
                # Neither of these shows anywhere else: no event.
                await rest(n, sam, "PATCH", f"/api/users/{sam.id}", {"banner": "https://img.example.test/b.png",
                                                                     "call_policy": "friends"})
                await rest(n, sam, "PATCH", f"/api/users/{sam.id}", {"nickname": "Samuel", "avatar_frame": "neon"})
                got = [await gw.next("UserProfileChanged") for gw in gateways[:-1]]
                barrier = await asyncio.to_thread(barrier_by, n, other)
                return got, await gateways[-1].events_until(barrier)
            finally:
                for gw in gateways:
                    await gw.__aexit__(None, None, None)

        got, other_frames = asyncio.run(run())
        for user, frame in zip(audience, got):
            with self.subTest(user.nickname):
                self.assertEqual({k: v for k, v in frame.items() if k != "ev_id"},
                                 {"type": "UserProfileChanged", "user_id": sam.id, "name": "Samuel", "avatar": "",
                                  "avatar_frame": "neon"})
        self.assertEqual([f for f in other_frames if f["type"] == "UserProfileChanged"], [])


if __name__ == "__main__":
    unittest.main()
