"""The GIF search: without a collection, and with one given on the command line."""

import json
import os

from .realtime import api, new_user, ok
from .support import Node, ServiceTestCase, call

GIFS = [
    {"id": "1", "title": "Funny Cat Jumps", "preview": "http://127.0.0.1:9/p1.gif", "url": "http://127.0.0.1:9/1.gif"},
    {"id": "2", "title": "Dancing dog", "preview": "http://127.0.0.1:9/p2.gif", "url": "http://127.0.0.1:9/2.gif"},
    {"id": "3", "title": "Кот и собака", "preview": "http://127.0.0.1:9/p3.gif", "url": "http://127.0.0.1:9/3.gif"},
    {"id": 4, "title": "", "preview": "http://127.0.0.1:9/p4.gif", "url": "http://127.0.0.1:9/4.gif"},
] + [{"id": f"c{i}", "title": f"cat {i}", "preview": "", "url": f"http://127.0.0.1:9/c{i}.gif"} for i in range(60)]


def titles(reply):
    return [g["title"] for g in ok(reply)["gifs"]]


class NoCollectionTest(ServiceTestCase):
    NODE_ARGS = ()

    def test_not_configured_and_signed_in_only(self):
        me = new_user(self.node, "Gif")
        self.assertEqual(ok(api(self.node, me, "GET", "/api/gifs/search?q=funny&limit=16")),
                         {"gifs": [], "configured": False})
        self.assertEqual(call(self.node.url, "GET", "/api/gifs/search?q=funny").status, 401)


class CollectionTest(ServiceTestCase):
    NODE_ARGS = None

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        path = os.path.join(cls._tmp.name, "gifs.json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump(GIFS, f)
        cls.node = cls.start_node("--gifs", path)
        cls.me = new_user(cls.node, "Gif")

    def search(self, query):
        return api(self.node, self.me, "GET", query)

    def test_matching(self):
        cases = [
            ("words in any order, any case", "/api/gifs/search?q=CAT%20funny", ["Funny Cat Jumps"]),
            ("cyrillic ignoring case", "/api/gifs/search?q=%D0%9A%D0%9E%D0%A2", ["Кот и собака"]),
            ("funny is an ordinary query", "/api/gifs/search?q=funny&limit=16", ["Funny Cat Jumps"]),
            ("nothing", "/api/gifs/search?q=zebra", []),
            ("limit applied in order", "/api/gifs/search?q=cat&limit=3", ["Funny Cat Jumps", "cat 0", "cat 1"]),
            ("default limit 16", "/api/gifs/search?q=cat", ["Funny Cat Jumps"] + [f"cat {i}" for i in range(15)]),
            ("limit capped at 50", "/api/gifs/search?limit=500", [g["title"] for g in GIFS][:50]),
        ]
        for name, path, expected in cases:
            with self.subTest(name):
                reply = self.search(path)
                self.assertEqual(titles(reply), expected)
                self.assertIs(reply.body["configured"], True)

    def test_fields_as_text(self):
        gif = ok(self.search("/api/gifs/search?q="))["gifs"][3]
        self.assertEqual(gif, {"id": "4", "title": "", "preview": "http://127.0.0.1:9/p4.gif",
                               "url": "http://127.0.0.1:9/4.gif"})

    def test_bad_limit(self):
        self.assertEqual(self.search("/api/gifs/search?q=cat&limit=many").status, 400)


class BadFileTest(ServiceTestCase):
    NODE_ARGS = None

    def test_refuses_to_start(self):
        for name, content in (("not json", "{"), ("not a list", "{}"), ("no url", '[{"id": "1"}]')):
            with self.subTest(name):
                path = os.path.join(self._tmp.name, "bad.json")
                with open(path, "w", encoding="utf-8") as f:
                    f.write(content)
                node = Node(self.db, "--gifs", path, workdir=self._tmp.name).launch()
                self.assertEqual(node.proc.wait(timeout=15), 1)
                node.stop()
