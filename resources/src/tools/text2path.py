#!/usr/bin/python3
"""Print an SVG path ("d" attribute) that draws TEXT in FONT as outlines.

Glyph positions come from hb-shape (HarfBuzz, so kerning is applied) and the
outlines from fontTools. Used once to turn the wordmark into paths, so the
artwork renders the same on machines without the font installed.

usage: text2path.py FONT.ttf SIZE_PX X Y TEXT [LETTER_SPACING_PX]
       (X, Y: left end of the baseline, in pixels)
"""
import json
import subprocess
import sys

from fontTools.pens.svgPathPen import SVGPathPen
from fontTools.pens.transformPen import TransformPen
from fontTools.ttLib import TTFont


def main():
    font_file, size, x0, y0, text = sys.argv[1:6]
    spacing = float(sys.argv[6]) if len(sys.argv) > 6 else 0.0
    size, x0, y0 = float(size), float(x0), float(y0)
    shaped = json.loads(subprocess.check_output(
        ["hb-shape", "--output-format=json", font_file, text]))
    font = TTFont(font_file)
    upem = font["head"].unitsPerEm
    scale = size / upem
    glyphs = font.getGlyphSet()
    pen = SVGPathPen(glyphs, ntos=lambda v: ("%.2f" % v).rstrip("0").rstrip("."))
    x = 0.0
    for g in shaped:
        ox = x0 + (x + g["dx"]) * scale
        oy = y0 - g["dy"] * scale
        # font units are y-up; SVG is y-down
        glyphs[g["g"]].draw(TransformPen(pen, (scale, 0, 0, -scale, ox, oy)))
        x += g["ax"] + spacing / scale
    width = x * scale - spacing
    sys.stderr.write("advance width: %.2f px\n" % width)
    print(pen.getCommands())


if __name__ == "__main__":
    main()
