"""Captchas: a picture without readable text, one answer per captcha, a limited life."""

import time
import unittest
import xml.etree.ElementTree as ET

from devservice import glyphs

from .support import ServiceTestCase, call

WRONG = "Неверная капча"
EXPIRED = "Капча устарела, обновите картинку"
PASSED = "Неверный email или пароль"  # the captcha passed and the (unknown) account was checked next


def answer(node, captcha_id, code):
    """Submits a sign-in for an unknown account; the error text tells whether the captcha passed."""
    reply = call(node.url, "POST", "/api/login", {"email": "nobody@example.test", "password": "whatever1",
                                                  "captcha_id": captcha_id, "captcha": code})
    return reply.error


class CaptchaPictureTest(ServiceTestCase):
    def new_captcha(self):
        reply = call(self.node.url, "GET", "/api/captcha")
        self.assertEqual(reply.status, 200)
        self.assertEqual(set(reply.body), {"id", "svg"})
        code = call(self.node.url, "GET", f"/__test__/captcha/{reply.body['id']}").body["code"]
        return reply.body["id"], reply.body["svg"], code

    def test_svg_draws_the_code_as_strokes_without_any_text(self):
        captcha_id, svg, code = self.new_captcha()
        self.assertRegex(code, r"^[A-Z2-9]{5}$")
        root = ET.fromstring(svg)
        self.assertEqual(root.tag, "{http://www.w3.org/2000/svg}svg")
        names = {el.tag.split("}")[1] for el in root.iter()}
        # Shapes only: nothing that carries characters, and nothing beyond what SVG Tiny renderers draw.
        self.assertLessEqual(names, {"svg", "rect", "circle", "path"})
        self.assertEqual([el.text for el in root.iter() if (el.text or "").strip()], [])
        self.assertGreaterEqual(sum(1 for el in root.iter() if el.tag.endswith("path")), len(code))
        self.assertNotIn(code, svg.upper())

    def test_each_captcha_is_new(self):
        first, second = self.new_captcha(), self.new_captcha()
        self.assertNotEqual(first[0], second[0])
        self.assertNotEqual(first[1], second[1])

    def test_every_character_of_the_alphabet_has_a_distinct_glyph_inside_its_box(self):
        for ambiguous in "IL1O0":
            self.assertNotIn(ambiguous, glyphs.ALPHABET)
        shapes = {}
        for ch in glyphs.ALPHABET:
            with self.subTest(ch=ch):
                strokes = glyphs.GLYPHS[ch]
                self.assertTrue(strokes and all(len(s) >= 2 for s in strokes))
                for x, y in (p for s in strokes for p in s):
                    self.assertTrue(-0.6 <= x <= glyphs.WIDTH + 0.6 and -0.6 <= y <= glyphs.HEIGHT + 0.6, (x, y))
                shape = tuple(tuple((round(x, 2), round(y, 2)) for x, y in s) for s in strokes)
                self.assertNotIn(shape, shapes, f"{ch} is drawn like {shapes.get(shape)}")
                shapes[shape] = ch


class CaptchaAnswerTest(ServiceTestCase):
    def fresh(self, node=None):
        node = node or self.node
        captcha_id = call(node.url, "GET", "/api/captcha").body["id"]
        return captcha_id, call(node.url, "GET", f"/__test__/captcha/{captcha_id}").body["code"]

    def test_a_right_answer_passes_once(self):
        captcha_id, code = self.fresh()
        self.assertEqual(answer(self.node, captcha_id, code), PASSED)
        self.assertEqual(answer(self.node, captcha_id, code), WRONG)
        self.assertEqual(call(self.node.url, "GET", f"/__test__/captcha/{captcha_id}").status, 404)

    def test_a_wrong_answer_uses_the_captcha_up(self):
        captcha_id, code = self.fresh()
        wrong = ("2" if code[0] != "2" else "3") + code[1:]
        self.assertEqual(answer(self.node, captcha_id, wrong), WRONG)
        self.assertEqual(answer(self.node, captcha_id, code), WRONG)

    def test_answer_is_compared_without_case_and_surrounding_blanks(self):
        captcha_id, code = self.fresh()
        self.assertEqual(answer(self.node, captcha_id, f"  {code.lower()} "), PASSED)

    def test_missing_or_unknown_captcha_is_wrong(self):
        captcha_id, code = self.fresh()
        for name, cid, given in [("unknown id", "no-such-id", code), ("empty id", "", code),
                                 ("empty answer", captcha_id, "")]:
            with self.subTest(name):
                self.assertEqual(answer(self.node, cid, given), WRONG)
        reply = call(self.node.url, "POST", "/api/login", {"email": "a@example.test", "password": "whatever1"})
        self.assertEqual((reply.status, reply.error), (400, WRONG))

    def test_an_expired_captcha_is_refused_even_with_the_right_answer(self):
        node = self.start_node("--test-hooks", "--captcha-ttl", "0.4")
        captcha_id, code = self.fresh(node)
        time.sleep(0.6)
        reply = call(node.url, "POST", "/api/login", {"email": "a@example.test", "password": "whatever1",
                                                      "captcha_id": captcha_id, "captcha": code})
        self.assertEqual((reply.status, reply.error), (400, EXPIRED))
        self.assertEqual(answer(node, captcha_id, code), WRONG, "an expired captcha is gone after the attempt")


if __name__ == "__main__":
    unittest.main()
