"""The avatar generator: a picture of shapes from a seed, the same for the same seed."""

import xml.etree.ElementTree as ElementTree

from .support import ServiceTestCase, call

PATH = "/avatars/7.x/shapes/svg?seed="


class AvatarsTest(ServiceTestCase):
    NODE_ARGS = ()

    def picture(self, seed):
        reply = call(self.node.url, "GET", PATH + seed)
        self.assertEqual(reply.status, 200)
        self.assertTrue(reply.headers["Content-Type"].startswith("image/svg+xml"))
        return reply.body

    def test_a_seed_draws_one_picture(self):
        boris = self.picture("%D0%91%D0%BE%D1%80%D0%B8%D1%81")  # Борис, as the client escapes it
        self.assertEqual(self.picture("%D0%91%D0%BE%D1%80%D0%B8%D1%81"), boris)
        self.assertNotEqual(self.picture("alice"), boris)
        root = ElementTree.fromstring(boris)
        self.assertEqual(root.tag, "{http://www.w3.org/2000/svg}svg")
        background = root.find("{http://www.w3.org/2000/svg}rect")
        self.assertNotEqual(background.get("fill"), "")
        # Without a seed it is "Unknown"'s picture; no session is needed (every viewer loads it).
        self.assertEqual(self.picture(""), self.picture("Unknown"))
