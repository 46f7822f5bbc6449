#!/usr/bin/env python3
"""The skin pack builder's rule for texts baked into SVG art: they must name the face of
the skin fonts, and rsvg must draw that face the way the live labels get it."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tools", "skinpack"))
import build_skin  # noqa: E402

RSVG = os.environ.get("GC_RSVG_CONVERT") or shutil.which("rsvg-convert")
FACE = "微软雅黑"
SUBSTITUTE = "WenQuanYi Micro Hei"


def svg(body, family_on_group=None):
    group = f' font-family="{family_on_group}"' if family_on_group else ""
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="160" height="30">'
            f'<g{group}>{body}</g></svg>').encode("utf-8")


class SvgTextFaceTest(unittest.TestCase):
    def test_texts_must_name_a_face_of_the_skin_fonts(self):
        cases = [
            ("inherited from the group", svg('<text x="1" y="20">安装</text>', FACE), None),
            ("own style", svg(f'<text style="font-family:\'{FACE}\', sans-serif">安装</text>'), None),
            ("art without text", svg('<rect width="4" height="4"/>'), None),
            ("another face first", svg('<text>安装</text>', f"{SUBSTITUTE}, {FACE}"), "drawn with"),
            ("no family at all", svg('<text>安装</text>'), "names no font family"),
            ("the text overrides the group", svg('<text font-family="serif">安装</text>', FACE),
             "drawn with 'serif'"),
        ]
        for name, data, error in cases:
            with self.subTest(name):
                if error is None:
                    build_skin.check_svg_texts("t.svg", data, {FACE})
                else:
                    with self.assertRaisesRegex(build_skin.SkinError, error):
                        build_skin.check_svg_texts("t.svg", data, {FACE})

    def test_the_shipped_art_follows_the_rule(self):
        skin = os.path.join(ROOT, "skin")
        with open(os.path.join(skin, "skin.json"), encoding="utf-8") as f:
            doc = json.load(f)
        faces = build_skin.label_faces(skin, doc)
        self.assertEqual(faces, {FACE})
        images = os.path.join(skin, "images")
        for name in sorted(os.listdir(images)):
            with open(os.path.join(images, name), "rb") as f:
                build_skin.check_svg_texts(name, f.read(), faces)


@unittest.skipUnless(RSVG, "rsvg-convert is not installed")
class SvgTextRenderingTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.work)

    def render(self, family, font_config):
        name = f"{abs(hash((family, font_config)))}"
        src = os.path.join(self.work, name + ".svg")
        with open(src, "wb") as f:
            f.write(svg('<text x="2" y="22" font-size="16">Sorvu手游模拟器</text>', family))
        return build_skin.render_svg(RSVG, src, os.path.join(self.work, name + ".png"), font_config)

    def test_the_label_face_renders_as_its_substitute(self):
        installed = subprocess.run(["fc-list", FACE], capture_output=True, text=True).stdout
        if installed.strip():
            self.skipTest("the real face is installed here")
        config = build_skin.write_font_config(self.work, {FACE}, SUBSTITUTE)
        baked = self.render(FACE, config)
        self.assertEqual(baked, self.render(SUBSTITUTE, None),
                         "the label face must come out as the substitute the labels get")
        # Without the builder's configuration the Latin letters fall to another face.
        self.assertNotEqual(baked, self.render(FACE, None))


if __name__ == "__main__":
    unittest.main()
