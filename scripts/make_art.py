#!/usr/bin/env python3
"""Writes the program's artwork and its skin definitions.

Every picture is an SVG drawn here from a few templates (one flat look, one
accent colour); the kit draws each SVG afresh at the window scale, so the
sizes below are pixels at 100 %. The loading animation is a GIF made at 300 %
(skin attribute scale="300") and shrunk by the kit for smaller scales.

Run from anywhere:  python3 scripts/make_art.py
It rewrites resources/images/<group>/*, resources/global/global_skin.xml and
resources/values/skin.xml, and adds any missing image line to
resources/uires.idx (existing lines stay where they are).
"""

import math
import os
import re
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
RES = os.path.join(os.path.dirname(HERE), "resources")

# --- palette ---------------------------------------------------------------
ACCENT = "#2F7BF5"
ACCENT_HOVER = "#4C8EF7"
ACCENT_DOWN = "#1F5FC8"
ACCENT_PALE = "#EEF3FB"
ACCENT_PALE2 = "#DCE6F6"
ACCENT_DISABLED = "#B4CBF3"
WHITE = "#FFFFFF"
TEXT = "#444444"
GLYPH = "#7A808A"
GLYPH_HOT = "#333333"
DISABLED = "#C8CCD2"
DISABLED_FILL = "#F4F5F7"
BORDER = "#D5D9DF"
LINE = "#DDDDDD"
LINE_LIGHT = "#F0F0F0"
RAIL = "#E1E4E9"
HOVER_FILL = "#EDEFF2"
RED = "#FE5656"
RED_DOWN = "#E04343"
DARK_GLYPH = "#D6D8DC"
DARK_HOVER = "#FFFFFF24"
DARK_DOWN = "#FFFFFF3D"
DARK_DISABLED = "#6B6F76"

STATES4 = ("normal", "hover", "pushed", "disabled")


def fmt(v):
    return ("%.2f" % v).rstrip("0").rstrip(".")


def fill_attr(colour):
    """fill="..." with a separate opacity for #RRGGBBAA colours."""
    if colour is None or colour == "none":
        return 'fill="none"'
    if len(colour) == 9:
        return 'fill="%s" fill-opacity="%s"' % (colour[:7], fmt(int(colour[7:], 16) / 255))
    return 'fill="%s"' % colour


def stroke_attr(colour, width):
    if colour is None:
        return 'stroke="none"'
    extra = ""
    if len(colour) == 9:
        extra = ' stroke-opacity="%s"' % fmt(int(colour[7:], 16) / 255)
        colour = colour[:7]
    return ('stroke="%s" stroke-width="%s" stroke-linecap="round" stroke-linejoin="round"%s'
            % (colour, fmt(width), extra))


def rect(x, y, w, h, r=0, fill=None, stroke=None, sw=1):
    return '<rect x="%s" y="%s" width="%s" height="%s" rx="%s" %s %s/>' % (
        fmt(x), fmt(y), fmt(w), fmt(h), fmt(r), fill_attr(fill), stroke_attr(stroke, sw))


def circle(cx, cy, r, fill=None, stroke=None, sw=1):
    return '<circle cx="%s" cy="%s" r="%s" %s %s/>' % (
        fmt(cx), fmt(cy), fmt(r), fill_attr(fill), stroke_attr(stroke, sw))


def path(d, fill=None, stroke=None, sw=1):
    return '<path d="%s" %s %s/>' % (d, fill_attr(fill), stroke_attr(stroke, sw))


def poly(points, fill=None, stroke=None, sw=1, closed=True):
    d = "M" + " L".join("%s %s" % (fmt(x), fmt(y)) for x, y in points) + (" Z" if closed else "")
    return path(d, fill, stroke, sw)


def svg(width, height, body):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">\n'
            '%s\n</svg>\n' % (width, height, width, height, "\n".join(body)))


def cells(cw, ch, count, draw, vertical=False):
    """`count` cells of cw x ch side by side (or stacked); draw(i) gives the
    elements of cell i in cell coordinates."""
    body = []
    for i in range(count):
        dx, dy = (0, i * ch) if vertical else (i * cw, 0)
        body.append('<g transform="translate(%d %d)">' % (dx, dy))
        body.extend(draw(i))
        body.append("</g>")
    return svg(cw if vertical else cw * count, ch * count if vertical else ch, body)


# --- glyphs: elements centred on (cx, cy) within a box of size s ------------

def g_close(cx, cy, s, c, w=1.5):
    h = s * 0.3
    return [path("M%s %s L%s %s M%s %s L%s %s" % (
        fmt(cx - h), fmt(cy - h), fmt(cx + h), fmt(cy + h),
        fmt(cx + h), fmt(cy - h), fmt(cx - h), fmt(cy + h)), None, c, w)]


def g_min(cx, cy, s, c, w=1.5):
    h = s * 0.3
    return [path("M%s %s L%s %s" % (fmt(cx - h), fmt(cy), fmt(cx + h), fmt(cy)), None, c, w)]


def g_max(cx, cy, s, c, w=1.5):
    h = s * 0.3
    return [rect(cx - h, cy - h, 2 * h, 2 * h, 1.5, None, c, w)]


def g_restore(cx, cy, s, c, w=1.5):
    h = s * 0.3
    o = s * 0.12
    return [rect(cx - h, cy - h + o, 2 * h - o, 2 * h - o, 1.5, None, c, w),
            path("M%s %s L%s %s Q%s %s %s %s L%s %s" % (
                fmt(cx - h + o), fmt(cy - h), fmt(cx + h - 1.5), fmt(cy - h),
                fmt(cx + h), fmt(cy - h), fmt(cx + h), fmt(cy - h + 1.5),
                fmt(cx + h), fmt(cy + h - o)), None, c, w)]


def g_menu(cx, cy, s, c, w=1.5):
    h = s * 0.3
    d = s * 0.22
    return [path("M%s %s L%s %s M%s %s L%s %s M%s %s L%s %s" % (
        fmt(cx - h), fmt(cy - d), fmt(cx + h), fmt(cy - d),
        fmt(cx - h), fmt(cy), fmt(cx + h), fmt(cy),
        fmt(cx - h), fmt(cy + d), fmt(cx + h), fmt(cy + d)), None, c, w)]


def g_chevron_down(cx, cy, s, c, w=1.5):
    h = s * 0.25
    return [poly([(cx - h, cy - h / 2), (cx, cy + h / 2), (cx + h, cy - h / 2)], None, c, w, False)]


def g_chevron_up(cx, cy, s, c, w=1.5):
    h = s * 0.25
    return [poly([(cx - h, cy + h / 2), (cx, cy - h / 2), (cx + h, cy + h / 2)], None, c, w, False)]


def g_chevron_right(cx, cy, s, c, w=1.5):
    h = s * 0.25
    return [poly([(cx - h / 2, cy - h), (cx + h / 2, cy), (cx - h / 2, cy + h)], None, c, w, False)]


def g_chevron_left(cx, cy, s, c, w=1.5):
    h = s * 0.25
    return [poly([(cx + h / 2, cy - h), (cx - h / 2, cy), (cx + h / 2, cy + h)], None, c, w, False)]


def g_check(cx, cy, s, c, w=2):
    h = s * 0.32
    return [poly([(cx - h, cy), (cx - h * 0.3, cy + h * 0.7), (cx + h, cy - h * 0.65)],
                 None, c, w, False)]


def g_play(cx, cy, s, c, w=0):
    h = s * 0.3
    return [poly([(cx - h * 0.7, cy - h), (cx + h, cy), (cx - h * 0.7, cy + h)], c, c, 1)]


def g_stop(cx, cy, s, c, w=0):
    h = s * 0.22
    return [rect(cx - h, cy - h, 2 * h, 2 * h, 1, c)]


def g_retry(cx, cy, s, c, w=1.6):
    """An arc of 300 degrees turning clockwise, with its arrow head."""
    r = s * 0.26
    a0, a1 = math.radians(-50), math.radians(250)
    x0, y0 = cx + r * math.cos(a0), cy + r * math.sin(a0)
    x1, y1 = cx + r * math.cos(a1), cy + r * math.sin(a1)
    # The head sits at the start and points along the turn's direction there.
    dx, dy = -math.sin(a0), math.cos(a0)
    nx, ny = math.cos(a0), math.sin(a0)
    t = max(s * 0.13, w * 1.6)
    tip = (x0 - dx * t * 0.9, y0 - dy * t * 0.9)
    head = [tip, (x0 + nx * t * 0.8 + dx * t * 0.3, y0 + ny * t * 0.8 + dy * t * 0.3),
            (x0 - nx * t * 0.8 + dx * t * 0.3, y0 - ny * t * 0.8 + dy * t * 0.3)]
    return [path("M%s %s A%s %s 0 1 0 %s %s" % (fmt(x1), fmt(y1), fmt(r), fmt(r), fmt(x0), fmt(y0)),
                 None, c, w),
            poly(head, c, c, 0.8)]


def g_update(cx, cy, s, c, w=1.5):
    """An arrow down onto a tray: a new version comes in."""
    h = s * 0.3
    return [path("M%s %s L%s %s" % (fmt(cx), fmt(cy - h), fmt(cx), fmt(cy + h * 0.35)), None, c, w),
            poly([(cx - h * 0.5, cy - h * 0.1), (cx, cy + h * 0.4), (cx + h * 0.5, cy - h * 0.1)],
                 None, c, w, False),
            poly([(cx - h, cy + h * 0.3), (cx - h, cy + h), (cx + h, cy + h), (cx + h, cy + h * 0.3)],
                 None, c, w, False)]


def g_folder(cx, cy, s, c, w=1.5):
    h = s * 0.3
    return [path("M%s %s L%s %s L%s %s L%s %s L%s %s L%s %s Z" % (
        fmt(cx - h), fmt(cy - h * 0.8), fmt(cx - h * 0.2), fmt(cy - h * 0.8),
        fmt(cx + h * 0.05), fmt(cy - h * 0.5), fmt(cx + h), fmt(cy - h * 0.5),
        fmt(cx + h), fmt(cy + h * 0.8), fmt(cx - h), fmt(cy + h * 0.8)), None, c, w)]


def g_file(cx, cy, s, c, w=1.5):
    h = s * 0.32
    return [path("M%s %s L%s %s L%s %s L%s %s L%s %s Z M%s %s L%s %s L%s %s" % (
        fmt(cx - h * 0.75), fmt(cy - h), fmt(cx + h * 0.3), fmt(cy - h),
        fmt(cx + h * 0.75), fmt(cy - h * 0.55), fmt(cx + h * 0.75), fmt(cy + h),
        fmt(cx - h * 0.75), fmt(cy + h),
        fmt(cx + h * 0.3), fmt(cy - h), fmt(cx + h * 0.3), fmt(cy - h * 0.55),
        fmt(cx + h * 0.75), fmt(cy - h * 0.55)), None, c, w)]


def g_trash(cx, cy, s, c, w=1.5):
    h = s * 0.3
    return [path("M%s %s L%s %s M%s %s L%s %s M%s %s L%s %s L%s %s L%s %s Z" % (
        fmt(cx - h), fmt(cy - h * 0.6), fmt(cx + h), fmt(cy - h * 0.6),
        fmt(cx - h * 0.3), fmt(cy - h), fmt(cx + h * 0.3), fmt(cy - h),
        fmt(cx - h * 0.7), fmt(cy - h * 0.6), fmt(cx - h * 0.55), fmt(cy + h),
        fmt(cx + h * 0.55), fmt(cy + h), fmt(cx + h * 0.7), fmt(cy - h * 0.6)), None, c, w)]


def g_gear(cx, cy, s, c, w=1.5):
    r_out, r_in = s * 0.34, s * 0.26
    pts = []
    for i in range(32):  # eight teeth
        a = math.pi * 2 * i / 32
        r = r_out if (i // 2) % 2 == 0 else r_in
        pts.append((cx + r * math.cos(a + math.pi / 32), cy + r * math.sin(a + math.pi / 32)))
    return [poly(pts, None, c, w), circle(cx, cy, s * 0.09, None, c, w)]


def g_bang(cx, cy, s, c, w=1.8):
    h = s * 0.28
    return [path("M%s %s L%s %s" % (fmt(cx), fmt(cy - h), fmt(cx), fmt(cy + h * 0.25)), None, c, w),
            circle(cx, cy + h * 0.8, w * 0.6, c)]


def g_globe(cx, cy, s, c, w=1.3):
    r = s * 0.3
    return [circle(cx, cy, r, None, c, w),
            path("M%s %s L%s %s" % (fmt(cx - r), fmt(cy), fmt(cx + r), fmt(cy)), None, c, w),
            '<ellipse cx="%s" cy="%s" rx="%s" ry="%s" fill="none" %s/>' % (
                fmt(cx), fmt(cy), fmt(r * 0.45), fmt(r), stroke_attr(c, w))]


def g_headset(cx, cy, s, c, w=1.4):
    r = s * 0.28
    return [path("M%s %s A%s %s 0 0 1 %s %s" % (fmt(cx - r), fmt(cy + r * 0.3), fmt(r), fmt(r),
                                                 fmt(cx + r), fmt(cy + r * 0.3)), None, c, w),
            rect(cx - r - r * 0.25, cy, r * 0.55, r * 0.95, r * 0.2, c),
            rect(cx + r - r * 0.3, cy, r * 0.55, r * 0.95, r * 0.2, c),
            path("M%s %s Q%s %s %s %s" % (fmt(cx + r * 0.95), fmt(cy + r * 0.95), fmt(cx + r * 0.9),
                                          fmt(cy + r * 1.35), fmt(cx + r * 0.15), fmt(cy + r * 1.35)), None, c, w)]


def g_refresh(cx, cy, s, c, w=1.5):
    return g_retry(cx, cy, s, c, w)


def g_chat(cx, cy, s, c, w=1.5):
    h = s * 0.3
    return [path("M%s %s Q%s %s %s %s L%s %s Q%s %s %s %s L%s %s Q%s %s %s %s L%s %s L%s %s L%s %s Q%s %s %s %s Z" % (
        fmt(cx - h), fmt(cy - h * 0.4), fmt(cx - h), fmt(cy - h * 0.9), fmt(cx - h * 0.5), fmt(cy - h * 0.9),
        fmt(cx + h * 0.5), fmt(cy - h * 0.9), fmt(cx + h), fmt(cy - h * 0.9), fmt(cx + h), fmt(cy - h * 0.4),
        fmt(cx + h), fmt(cy + h * 0.2), fmt(cx + h), fmt(cy + h * 0.7), fmt(cx + h * 0.5), fmt(cy + h * 0.7),
        fmt(cx - h * 0.1), fmt(cy + h * 0.7), fmt(cx - h * 0.6), fmt(cy + h * 1.05),
        fmt(cx - h * 0.5), fmt(cy + h * 0.7),
        fmt(cx - h), fmt(cy + h * 0.7), fmt(cx - h), fmt(cy + h * 0.2)), None, c, w),
        circle(cx - h * 0.4, cy - h * 0.1, w * 0.55, c), circle(cx + h * 0.4, cy - h * 0.1, w * 0.55, c)]


def g_phone(cx, cy, s, c, w=1.5):
    h = s * 0.3
    return [rect(cx - h * 0.6, cy - h, h * 1.2, h * 2, 2, None, c, w),
            path("M%s %s L%s %s" % (fmt(cx - h * 0.15), fmt(cy + h * 0.7), fmt(cx + h * 0.15),
                                     fmt(cy + h * 0.7)), None, c, w)]


def g_mail(cx, cy, s, c, w=1.5):
    h = s * 0.3
    return [rect(cx - h, cy - h * 0.7, 2 * h, h * 1.4, 1.5, None, c, w),
            poly([(cx - h, cy - h * 0.6), (cx, cy + h * 0.1), (cx + h, cy - h * 0.6)], None, c, w, False)]


def g_person(cx, cy, s, c, w=0):
    h = s * 0.3
    return [circle(cx, cy - h * 0.35, h * 0.45, c),
            path("M%s %s Q%s %s %s %s Q%s %s %s %s Z" % (
                fmt(cx - h * 0.85), fmt(cy + h * 0.95), fmt(cx - h * 0.8), fmt(cy + h * 0.2),
                fmt(cx), fmt(cy + h * 0.2), fmt(cx + h * 0.8), fmt(cy + h * 0.2),
                fmt(cx + h * 0.85), fmt(cy + h * 0.95)), c)]


def g_eye_off(cx, cy, s, c, w=1.4):
    h = s * 0.32
    return [path("M%s %s Q%s %s %s %s Q%s %s %s %s Z" % (
        fmt(cx - h), fmt(cy), fmt(cx), fmt(cy - h * 1.1), fmt(cx + h), fmt(cy),
        fmt(cx), fmt(cy + h * 1.1), fmt(cx - h), fmt(cy)), None, c, w),
        circle(cx, cy, h * 0.3, None, c, w),
        path("M%s %s L%s %s" % (fmt(cx - h * 0.8), fmt(cy + h * 0.8), fmt(cx + h * 0.8),
                                 fmt(cy - h * 0.8)), None, c, w)]


def g_window(cx, cy, s, c, w=1.4):
    h = s * 0.3
    return [rect(cx - h, cy - h * 0.8, 2 * h, h * 1.6, 1.5, None, c, w),
            path("M%s %s L%s %s" % (fmt(cx - h), fmt(cy - h * 0.35), fmt(cx + h), fmt(cy - h * 0.35)),
                 None, c, w)]


def g_power(cx, cy, s, c, w=1.5):
    r = s * 0.27
    a0, a1 = math.radians(-55), math.radians(235)
    return [path("M%s %s A%s %s 0 1 1 %s %s" % (
        fmt(cx + r * math.cos(a0)), fmt(cy + r * math.sin(a0)), fmt(r), fmt(r),
        fmt(cx + r * math.cos(a1)), fmt(cy + r * math.sin(a1))), None, c, w),
        path("M%s %s L%s %s" % (fmt(cx), fmt(cy - r * 1.15), fmt(cx), fmt(cy - r * 0.2)), None, c, w)]


def g_film(cx, cy, s, c, w=1.5):
    h = s * 0.32
    return [rect(cx - h, cy - h * 0.75, 2 * h, h * 1.5, 3, None, c, w),
            poly([(cx - h * 0.25, cy - h * 0.35), (cx + h * 0.4, cy), (cx - h * 0.25, cy + h * 0.35)], c, c, 1)]


def g_picture(cx, cy, s, c, w=1.5):
    h = s * 0.32
    return [rect(cx - h, cy - h * 0.75, 2 * h, h * 1.5, 3, None, c, w),
            circle(cx + h * 0.4, cy - h * 0.3, h * 0.16, c),
            poly([(cx - h * 0.75, cy + h * 0.5), (cx - h * 0.25, cy - h * 0.1), (cx + h * 0.1, cy + h * 0.3),
                  (cx + h * 0.35, cy + h * 0.1), (cx + h * 0.75, cy + h * 0.5)], None, c, w, False)]


def g_star(cx, cy, s, c, w=0):
    r_out, r_in = s * 0.45, s * 0.19
    pts = []
    for i in range(10):
        a = -math.pi / 2 + math.pi * i / 5
        r = r_out if i % 2 == 0 else r_in
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return [poly(pts, c, c, 1)]


def g_info(cx, cy, s, c, w=1.8):
    h = s * 0.28
    return [circle(cx, cy - h * 0.8, w * 0.65, c),
            path("M%s %s L%s %s" % (fmt(cx), fmt(cy - h * 0.2), fmt(cx), fmt(cy + h)), None, c, w)]


def g_question(cx, cy, s, c, w=1.8):
    h = s * 0.28
    return [path("M%s %s Q%s %s %s %s Q%s %s %s %s L%s %s" % (
        fmt(cx - h * 0.7), fmt(cy - h * 0.4), fmt(cx - h * 0.6), fmt(cy - h * 1.1), fmt(cx), fmt(cy - h * 1.05),
        fmt(cx + h * 0.8), fmt(cy - h * 0.9), fmt(cx + h * 0.5), fmt(cy - h * 0.25),
        fmt(cx), fmt(cy + h * 0.25)), None, c, w),
        circle(cx, cy + h * 0.85, w * 0.6, c)]


# --- state palettes ---------------------------------------------------------

def glyph_palette(kind):
    """(background, glyph) per state for icon buttons."""
    if kind == "light":
        return [(None, GLYPH), (HOVER_FILL, GLYPH_HOT), (RAIL, GLYPH_HOT), (None, DISABLED)]
    if kind == "close":
        return [(None, GLYPH), (RED, WHITE), (RED_DOWN, WHITE), (None, DISABLED)]
    if kind == "dark":
        return [(None, DARK_GLYPH), (DARK_HOVER, WHITE), (DARK_DOWN, WHITE), (None, DARK_DISABLED)]
    if kind == "dark_close":
        return [(None, DARK_GLYPH), (RED, WHITE), (RED_DOWN, WHITE), (None, DARK_DISABLED)]
    if kind == "soft":  # smaller, paler look
        return [(None, "#9AA0A8"), (ACCENT_PALE, ACCENT), (ACCENT_PALE2, ACCENT_DOWN), (None, DISABLED)]
    if kind == "black":  # dark glyph for light backgrounds
        return [(None, "#333333"), (HOVER_FILL, "#000000"), (RAIL, "#000000"), (None, DISABLED)]
    if kind == "white":  # white glyph for coloured backgrounds
        return [(None, WHITE), (DARK_HOVER, WHITE), (DARK_DOWN, WHITE), (None, "#FFFFFF80")]
    if kind == "accent":  # accent glyph, pale fill behind
        return [(None, ACCENT), (ACCENT_PALE, ACCENT_HOVER), (ACCENT_PALE2, ACCENT_DOWN), (None, DISABLED)]
    if kind == "filled":  # white glyph on an accent disc
        return [(ACCENT, WHITE), (ACCENT_HOVER, WHITE), (ACCENT_DOWN, WHITE), (DISABLED, WHITE)]
    if kind == "outline":  # accent glyph on a white disc with a border
        return [(WHITE, ACCENT), (ACCENT_PALE, ACCENT), (ACCENT_PALE2, ACCENT_DOWN), (DISABLED_FILL, DISABLED)]
    raise ValueError(kind)


def icon_button(cw, ch, glyph, kind, radius=4, round_bg=False, gsize=None, width=1.5, border=False):
    pal = glyph_palette(kind)
    gs = gsize or min(cw, ch)

    def draw(i):
        bg, fg = pal[i]
        out = []
        if bg:
            if round_bg:
                out.append(circle(cw / 2, ch / 2, min(cw, ch) / 2 - 0.5, bg,
                                  BORDER if border and i != 2 else None, 1))
            else:
                out.append(rect(0, 0, cw, ch, radius, bg))
        out.extend(glyph(cw / 2, ch / 2, gs, fg, width) if width else glyph(cw / 2, ch / 2, gs, fg))
        return out
    return cells(cw, ch, 4, draw)


def frame_button(cw, ch, radius, kind):
    """Text buttons drawn as a nine-grid: fill and border per state."""
    if kind == "strong":
        pal = [(ACCENT, None), (ACCENT_HOVER, None), (ACCENT_DOWN, None), (ACCENT_DISABLED, None)]
    elif kind == "normal":
        pal = [(WHITE, BORDER), (WHITE, ACCENT), (ACCENT_PALE, ACCENT_DOWN), (DISABLED_FILL, "#E4E6EA")]
    elif kind == "dark":
        pal = [("#FFFFFF00", "#8A8F99"), ("#FFFFFF1A", "#C9CDD3"), ("#FFFFFF33", WHITE), ("#FFFFFF00", "#55595F")]
    elif kind == "flat":
        pal = [("#FFFFFF00", None), (HOVER_FILL, None), (RAIL, None), ("#FFFFFF00", None)]
    else:
        raise ValueError(kind)

    def draw(i):
        f, b = pal[i]
        if b:
            return [rect(0.5, 0.5, cw - 1, ch - 1, radius - 0.5, f, b, 1)]
        return [rect(0, 0, cw, ch, radius, f)]
    return cells(cw, ch, 4, draw)


def check_box(focus=False):
    """8 states of 16 x 16: unchecked normal, hover, pushed, disabled, then checked."""
    s = 16

    def draw(i):
        checked, st = i >= 4, i % 4
        out = []
        if focus:
            out.append(rect(0.5, 0.5, 15, 15, 4, None, ACCENT_PALE2, 1))
        box = (2.5, 2.5, 11, 11)
        if checked:
            fill = [ACCENT, ACCENT_HOVER, ACCENT_DOWN, ACCENT_DISABLED][st]
            out.append(rect(*box, 2.5, fill))
            out.extend(g_check(8, 8, 12, WHITE, 1.8))
        else:
            fill = [WHITE, WHITE, ACCENT_PALE, DISABLED_FILL][st]
            edge = ["#AEB4BD", ACCENT, ACCENT_DOWN, DISABLED][st]
            out.append(rect(*box, 2.5, fill, edge, 1))
        return out
    return cells(s, s, 8, draw)


def radio_box(focus=False):
    s = 16

    def draw(i):
        checked, st = i >= 4, i % 4
        out = []
        if focus:
            out.append(circle(8, 8, 7.5, None, ACCENT_PALE2, 1))
        if checked:
            ring = [ACCENT, ACCENT_HOVER, ACCENT_DOWN, ACCENT_DISABLED][st]
            out.append(circle(8, 8, 5.5, WHITE, ring, 1))
            out.append(circle(8, 8, 3, ring))
        else:
            fill = [WHITE, WHITE, ACCENT_PALE, DISABLED_FILL][st]
            edge = ["#AEB4BD", ACCENT, ACCENT_DOWN, DISABLED][st]
            out.append(circle(8, 8, 5.5, fill, edge, 1))
        return out
    return cells(s, s, 8, draw)


def scroll_bar(rail, cell=12):
    """8 columns (vertical: up, down, thumb, rail; horizontal: left, right,
    thumb, rail) by 4 state rows; arrows are left empty (the program's bars
    have none)."""
    thumbs = ["#C9CED6", "#A9B0BB", ACCENT, "#E6E8EB"]
    c = cell
    body = []
    for row in range(4):
        y = row * c
        for col in range(8):
            x = col * c
            vertical = col < 4
            part = col % 4
            if part == 2:
                if vertical:
                    body.append(rect(x + c / 2 - 3, y + 1, 6, c - 2, 3, thumbs[row]))
                else:
                    body.append(rect(x + 1, y + c / 2 - 3, c - 2, 6, 3, thumbs[row]))
            elif part == 3 and rail:
                if vertical:
                    body.append(rect(x + c / 2 - 3, y, 6, c, 3, rail))
                else:
                    body.append(rect(x, y + c / 2 - 3, c, 6, 3, rail))
    return svg(c * 8, c * 4, body)


def plain_frame(cw, ch, radius, fill, border=None, states=1, state_borders=None):
    def draw(i):
        b = state_borders[i] if state_borders else border
        if b:
            return [rect(0.5, 0.5, cw - 1, ch - 1, max(radius - 0.5, 0), fill, b, 1)]
        return [rect(0, 0, cw, ch, radius, fill)]
    return cells(cw, ch, states, draw)


def shadow_frame(cw, ch, pad, radius, fill=WHITE, border="#E3E5E8", band=None):
    """A panel with a soft shadow `pad` pixels wide around it."""
    body = []
    for k in range(pad):
        a = 0.008 + 0.022 * ((pad - k) / pad) ** 2  # layers add up: faint outside
        body.append(rect(pad - k - 1, pad - k - 1 + 0.5, cw - 2 * (pad - k - 1), ch - 2 * (pad - k - 1) - 0.5,
                         radius + k + 1, "#000000%02X" % int(a * 255)))
    body.append(rect(pad + 0.5, pad + 0.5, cw - 2 * pad - 1, ch - 2 * pad - 1, radius, fill, border, 1))
    if band:
        # An accent strip along the top, following the rounded corners.
        inner = cw - 2 * pad - 2
        body.append(rect(pad + 1, pad + 1, inner, radius * 2, radius - 0.5, band))
        body.append(rect(pad + 1, pad + 4, inner, radius * 2, 0, fill))
    return svg(cw, ch, body)


def bar(cw, ch, colour, radius=None):
    return svg(cw, ch, [rect(0, 0, cw, ch, ch / 2 if radius is None else radius, colour)])


def single_icon(size, elements):
    return svg(size, size, elements)


def status_icon(size, good):
    c = ACCENT if good else RED
    r = size / 2
    body = [circle(r, r, r - 0.5, c)]
    body += g_check(r, r, size * 0.62, WHITE, size / 16) if good else g_close(r, r, size * 0.62, WHITE, size / 16)
    return single_icon(size, body)


def logo(size=64):
    return svg(size, size, logo_body(size))


def logo_body(size):
    s = size / 64
    return [
        rect(2 * s, 2 * s, 60 * s, 60 * s, 14 * s, ACCENT),
        # a play mark ...
        path("M%s %s L%s %s L%s %s Z" % (fmt(24 * s), fmt(14 * s), fmt(46 * s), fmt(28 * s),
                                         fmt(24 * s), fmt(42 * s)), WHITE),
        # ... over a bar squeezed by two arrows: video made smaller
        rect(12 * s, 48 * s, 40 * s, 4 * s, 2 * s, "#FFFFFFB3"),
        poly([(12 * s, 44 * s), (20 * s, 50 * s), (12 * s, 56 * s)], WHITE),
        poly([(52 * s, 44 * s), (44 * s, 50 * s), (52 * s, 56 * s)], WHITE),
    ]


def session_tab(glyph):
    """Session tabs of the main window's left column: 90 x 72, the icon in
    the top 44 pixels and room for two lines of text below."""
    cw, ch = 90, 72
    pal = [(None, GLYPH), (ACCENT_PALE, ACCENT), (WHITE, ACCENT), (None, DISABLED)]

    def draw(i):
        bg, fg = pal[i]
        out = []
        if bg:
            out.append(rect(0, 0, cw, ch, 0, bg))
        if i == 2:
            out.append(rect(0, 12, 3, ch - 24, 1.5, ACCENT))
        out.extend(glyph(cw / 2, 26, 36, fg, 1.8))
        return out
    return cells(cw, ch, 4, draw)


def icon_text_button(cw, ch, margin_left, glyph, kind):
    """A text button whose icon sits in the fixed left part of a nine-grid."""
    if kind == "strong":
        pal = [(ACCENT, WHITE), (ACCENT_HOVER, WHITE), (ACCENT_DOWN, WHITE), (ACCENT_DISABLED, WHITE)]
        edges = [None] * 4
    elif kind == "normal":
        pal = [(WHITE, ACCENT), (ACCENT_PALE, ACCENT), (ACCENT_PALE2, ACCENT_DOWN), (DISABLED_FILL, DISABLED)]
        edges = [BORDER, ACCENT, ACCENT_DOWN, "#E4E6EA"]
    elif kind == "dark":  # flat on a dark bar
        pal = [("#FFFFFF00", DARK_GLYPH), (DARK_HOVER, WHITE), (DARK_DOWN, WHITE), ("#FFFFFF00", DARK_DISABLED)]
        edges = [None] * 4
    else:  # flat: no fill until hovered
        pal = [("#FFFFFF00", GLYPH), (HOVER_FILL, GLYPH_HOT), (RAIL, GLYPH_HOT), ("#FFFFFF00", DISABLED)]
        edges = [None] * 4

    def draw(i):
        bg, fg = pal[i]
        out = []
        if edges[i]:
            out.append(rect(0.5, 0.5, cw - 1, ch - 1, 3.5, bg, edges[i], 1))
        else:
            out.append(rect(0, 0, cw, ch, 4, bg))
        out.extend(glyph(margin_left / 2 + 2, ch / 2, min(20, ch - 4), fg, 1.4))
        return out
    return cells(cw, ch, 4, draw)


def tip_bubble(cw, ch, fill, border, tail_right):
    """A bubble with its tail at the bottom, `tail_right` pixels from the right."""
    body = [path("M4.5 0.5 L%s 0.5 Q%s 0.5 %s 4.5 L%s %s Q%s %s %s %s L%s %s L%s %s L%s %s L4.5 %s "
                 "Q0.5 %s 0.5 %s L0.5 4.5 Q0.5 0.5 4.5 0.5 Z" % (
                     fmt(cw - 4.5), fmt(cw - 0.5), fmt(cw - 0.5), fmt(cw - 0.5), fmt(ch - 10.5),
                     fmt(cw - 0.5), fmt(ch - 6.5), fmt(cw - 4.5), fmt(ch - 6.5),
                     fmt(cw - tail_right + 6), fmt(ch - 6.5), fmt(cw - tail_right), fmt(ch - 0.5),
                     fmt(cw - tail_right - 6), fmt(ch - 6.5), fmt(ch - 6.5), fmt(ch - 6.5), fmt(ch - 10.5)),
                 fill, border, 1)]
    return svg(cw, ch, body)


def slider_thumb(size=16, ring=ACCENT):
    def draw(i):
        r = size / 2
        if i == 3:
            return [circle(r, r, r - 2, WHITE, DISABLED, 2)]
        col = [ring, ACCENT_HOVER, ACCENT_DOWN][i]
        out = []
        if i == 1:
            out.append(circle(r, r, r - 0.5, "#2F7BF533"))
        out.append(circle(r, r, r - 2.5 if i != 1 else r - 3, WHITE, col, 2))
        if i == 2:
            out.append(circle(r, r, r * 0.3, col))
        return out
    return cells(size, size, 4, draw)


def loading_film(size=40):
    """Frames of the loading animation at 100 %: eight dots on a ring, the
    lit one moving on; returns a function frame -> [(cx, cy, r, level)]."""
    def frame(k):
        dots = []
        for i in range(8):
            a = -math.pi / 2 + math.pi * 2 * i / 8
            age = (k - i) % 8  # 0 = lit now
            level = max(0.0, 1.0 - age * 0.16)
            dots.append((size / 2 + size * 0.36 * math.cos(a), size / 2 + size * 0.36 * math.sin(a),
                         size * 0.075 * (0.75 + 0.25 * level), level))
        return dots
    return frame


# --- the GIF writer (Qt reads GIF but does not write it) --------------------

def lzw(indices, min_code_size):
    clear = 1 << min_code_size
    end = clear + 1
    out_bits = []

    def emit(code, width):
        out_bits.append((code, width))

    table = {bytes([i]): i for i in range(clear)}
    next_code = end + 1
    width = min_code_size + 1
    emit(clear, width)
    w = b""
    for idx in indices:
        wc = w + bytes([idx])
        if wc in table:
            w = wc
            continue
        emit(table[w], width)
        if next_code < 4096:
            table[wc] = next_code
            next_code += 1
            if next_code > (1 << width) and width < 12:
                width += 1
        else:
            emit(clear, width)
            table = {bytes([i]): i for i in range(clear)}
            next_code = end + 1
            width = min_code_size + 1
        w = bytes([idx])
    if w:
        emit(table[w], width)
    emit(end, width)
    data = bytearray()
    acc = nbits = 0
    for code, cw in out_bits:
        acc |= code << nbits
        nbits += cw
        while nbits >= 8:
            data.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8
    if nbits:
        data.append(acc & 0xFF)
    return bytes(data)


def write_gif(frames, width, height, palette, delay_cs):
    """frames: lists of palette indices (0 = transparent); palette: RGB tuples."""
    size_bits = max(1, math.ceil(math.log2(max(2, len(palette)))))
    table = list(palette) + [(0, 0, 0)] * ((1 << size_bits) - len(palette))
    out = bytearray(b"GIF89a")
    out += struct.pack("<HHBBB", width, height, 0x80 | 0x70 | (size_bits - 1), 0, 0)
    for r, g, b in table:
        out += bytes([r, g, b])
    out += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"  # loop for ever
    min_code = max(2, size_bits)
    for pixels in frames:
        out += struct.pack("<BBBBHBB", 0x21, 0xF9, 4, (2 << 2) | 1, delay_cs, 0, 0)
        out += struct.pack("<BHHHHB", 0x2C, 0, 0, width, height, 0)
        data = lzw(pixels, min_code)
        out.append(min_code)
        for i in range(0, len(data), 255):
            chunk = data[i:i + 255]
            out.append(len(chunk))
            out += chunk
        out.append(0)
    out.append(0x3B)
    return bytes(out)


def hex_rgb(h):
    return tuple(int(h[i:i + 2], 16) for i in (1, 3, 5))


def loading_gif(lit, faded, scale=3, size=40):
    """The dots at `scale` times 100 %, lit colour fading towards `faded`."""
    film = loading_film(size)
    w = h = size * scale
    levels = 6
    lit_rgb, faded_rgb = hex_rgb(lit), hex_rgb(faded)
    palette = [(0, 0, 0)]
    for k in range(levels):
        t = k / (levels - 1)
        palette.append(tuple(round(faded_rgb[j] + (lit_rgb[j] - faded_rgb[j]) * t) for j in range(3)))
    frames = []
    for f in range(8):
        px = [0] * (w * h)
        for cx, cy, r, level in film(f):
            cx, cy, r = cx * scale, cy * scale, r * scale
            colour = 1 + round(level * (levels - 1))
            for y in range(max(0, int(cy - r - 1)), min(h, int(cy + r + 2))):
                for x in range(max(0, int(cx - r - 1)), min(w, int(cx + r + 2))):
                    if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                        px[y * w + x] = colour
        frames.append(px)
    return write_gif(frames, w, h, palette, 10)


# --- the catalogue ---------------------------------------------------------
# Each entry: (group, image name, svg text); skins refer to "GROUP:name".

IMAGES = {}


def image(group, name, text):
    key = "%s:%s" % (group, name)
    if key in IMAGES and IMAGES[key] != text:
        raise SystemExit("image %s drawn twice differently" % key)
    IMAGES[key] = text
    return key


GLOBAL_SKINS = []
APP_SKINS = []


def skin(target, kind, name, **attrs):
    target.append((kind, name, attrs))


def caption_buttons():
    """Window buttons of title bars in the three looks."""
    glyphs = [("CLOSE", "close", g_close), ("RESTORE", "restore", g_restore), ("MAX", "maximize", g_max),
              ("MIN", "minimize", g_min), ("MENU", "menu", g_menu)]
    for tag, role, glyph in glyphs:
        close = tag == "CLOSE"
        src = image("PNGGLOBAL", "BTN_MAIN_%s" % tag, icon_button(30, 30, glyph, "close" if close else "light",
                                                                   gsize=20, width=1.3))
        skin(GLOBAL_SKINS, "imglist", "gs_btn_%s" % role, src=src, states=4)
        src = image("PNGGLOBAL", "BTN_MAIN_%s_v3" % tag, icon_button(24, 24, glyph, "close" if close else "soft",
                                                                      gsize=16, width=1.2))
        skin(GLOBAL_SKINS, "imglist", "gs_btn_%s_v3" % role, src=src, states=4)
        src = image("PNGGLOBAL", "btn_main_%s_black" % tag.lower(),
                    icon_button(30, 30, glyph, "dark_close" if close else "dark", gsize=20, width=1.3))
        skin(GLOBAL_SKINS, "imglist", "gs_btn_%s_black" % role, src=src, states=4)


def build_global():
    G = GLOBAL_SKINS
    skin(G, "colorrect", "gs_color_white", normal=WHITE)
    skin(G, "colorrect", "gs_color_gray", normal=LINE, hover=ACCENT, pushdown=ACCENT_DOWN, disable="#E8E8E8")
    skin(G, "colorrect", "gs_color_gray_light", normal=LINE_LIGHT)
    # Menu items: nothing in the normal state, a pale fill under the pointer.
    skin(G, "imgframe", "gs_menu", src=image("PNGGLOBAL", "MENU_ITEM", cells(
        12, 12, 2, lambda i: [] if i == 0 else [rect(0, 0, 12, 12, 0, ACCENT_PALE)])), states=2, margin="2")
    skin(G, "imgframe", "gs_bg_menu_round", src=image("PNGGLOBAL", "BG_MENU", shadow_frame(40, 40, 6, 6)),
         margin="14")
    skin(G, "imgframe", "gs_bg_round_item", src=image("PNGGLOBAL", "BG_ROUND_ITEM", cells(
        16, 16, 3, lambda i: [[], [rect(0, 0, 16, 16, 4, ACCENT_PALE)], [rect(0, 0, 16, 16, 4, ACCENT_PALE2)]][i])),
        states=3, margin="5")
    skin(G, "imglist", "gs_btn_combobox", src=image("PNGGLOBAL", "BTN_COMBOBOX_PNG", cells(
        20, 20, 4, lambda i: g_chevron_down(10, 10, 16, [GLYPH, ACCENT, ACCENT_DOWN, DISABLED][i], 1.5))), states=4)
    skin(G, "imgframe", "gs_cbbList_item", src=image("PNGGLOBAL", "CBB_LIST_ITEM", cells(
        12, 12, 3, lambda i: [[], [rect(0, 0, 12, 12, 0, ACCENT_PALE)], [rect(0, 0, 12, 12, 0, ACCENT_PALE2)]][i])),
        states=3, margin="2")
    skin(G, "imglist", "gs_radio_focus", src=image("PNGGLOBAL", "RADIO_FOCUS", radio_box(True)), states=8)
    skin(G, "imglist", "gs_radio", src=image("PNGGLOBAL", "RADIO", radio_box()), states=8)
    skin(G, "imglist", "gs_check", src=image("PNGGLOBAL", "CHECK", check_box()), states=8)
    skin(G, "scrollbar", "gs_scrollbar", src=image("PNGGLOBAL", "SCROLL_BAR", scroll_bar("#F2F3F5")), margin="4")
    skin(G, "scrollbar", "gs_sb_no_bkgnd", src=image("PNGGLOBAL", "SCROLL_BAR_NO_BKGND", scroll_bar(None)),
         margin="4")
    skin(G, "imgframe", "gs_sliderbar_empty", src=image("PNGGLOBAL", "SLIDER_EMPTY", bar(8, 4, RAIL)),
         margin="2,0,2,0")
    skin(G, "imgframe", "gs_sliderbar_pos", src=image("PNGGLOBAL", "SLIDER_POS", bar(8, 4, ACCENT)),
         margin="2,0,2,0")
    skin(G, "imglist", "gs_sliderbar_thumb", src=image("PNGGLOBAL", "SLIDER_THUMB", slider_thumb()), states=4)
    skin(G, "imgframe", "gs_progress_pos", src=image("PNGGLOBAL", "PROGRESS_POS", bar(8, 6, ACCENT)),
         margin="3,0,3,0")
    skin(G, "imgframe", "gs_progress_empty", src=image("PNGGLOBAL", "PROGRESS_EMPTY", bar(8, 6, RAIL)),
         margin="3,0,3,0")
    skin(G, "imgframe", "gs_btn_strong", src=image("PNGGLOBAL", "BTN_STRONG", frame_button(20, 20, 4, "strong")),
         states=4, margin="6")
    skin(G, "imgframe", "gs_btn_normal", src=image("PNGGLOBAL", "BTN_NORMAL", frame_button(20, 20, 4, "normal")),
         states=4, margin="6")
    skin(G, "imgframe", "gs_btn_normal_v2", src=image("PNGGLOBAL", "BTN_NORMAL_v2",
                                                       frame_button(30, 30, 15, "normal")), states=4, margin="14")
    skin(G, "imgframe", "gs_btn_strong_v2", src=image("PNGGLOBAL", "BTN_STRONG_v2",
                                                       frame_button(30, 30, 15, "strong")), states=4, margin="14")
    skin(G, "imgframe", "gs_btn_normal_blackv2", src=image("PNGGLOBAL", "BTN_NORMAL_blackv2",
                                                            frame_button(30, 30, 15, "dark")), states=4, margin="14")
    skin(G, "imgframe", "gs_btn_strong_blackv2", src="PNGGLOBAL:BTN_STRONG_v2", states=4, margin="14")
    # The "degree" control: a rail with steps, the chosen step and a knob.
    skin(G, "imgframe", "gs_bg_degree_pos", src=image("PNGGLOBAL", "DEGREE_POS", bar(12, 6, ACCENT)),
         margin="3,0,3,0")
    skin(G, "imgframe", "gs_bg_degree_empty", src=image("PNGGLOBAL", "DEGREE_EMPTY", bar(12, 6, RAIL)),
         margin="3,0,3,0")
    skin(G, "imglist", "gs_bg_degree_select", src=image("PNGGLOBAL", "DEGREE_SELECT", cells(
        12, 12, 2, lambda i: [circle(6, 6, 4, [RAIL, ACCENT][i], WHITE, 1.5)])), states=2)
    skin(G, "imglist", "gs_btn_degree", src=image("PNGGLOBAL", "BTN_DEGREE", slider_thumb(20)), states=4)
    skin(G, "imgframe", "gs_bg_border_shadow", src=image("PNGGLOBAL", "BG_BORDER_SHADOW",
                                                          shadow_frame(32, 32, 7, 4)), margin="12")
    skin(G, "imgframe", "gs_bg_round_shadow", src=image("PNGGLOBAL", "BG_ROUND_SHADOW",
                                                         shadow_frame(40, 40, 7, 10)), margin="18")
    skin(G, "imgframe", "gs_bg_border_gray", src=image("PNGGLOBAL", "BG_BORDER_GRAY", plain_frame(
        10, 10, 2, WHITE, states=4, state_borders=[BORDER, "#B8C6DD", ACCENT, "#ECEDEF"])), states=4, margin="3")
    skin(G, "imgframe", "gs_bg_line_bottom", src=image("PNGGLOBAL", "BG_LINE_BOTTOM", svg(
        4, 4, [rect(0, 3, 4, 1, 0, LINE)])), margin="0,0,0,1")
    skin(G, "imgframe", "gs_bg_line_bottom_gray_light", src=image("PNGGLOBAL", "BG_LINE_BOTTOM_GRAY_LIGHT", svg(
        4, 4, [rect(0, 3, 4, 1, 0, LINE_LIGHT)])), margin="0,0,0,1")
    skin(G, "gif", "gs_gif_loading_dotted", src="PNGGLOBAL:loading_dotted", scale=300)
    skin(G, "gif", "gs_gif_loading_dotted_black", src="PNGGLOBAL:loading_dotted_black", scale=300)
    skin(G, "gif", "gs_gif_loading_dotted_v3", src="PNGGLOBAL:loading_dotted_v3", scale=300)
    skin(G, "imgframe", "gs_btn_sign", src=image("PNGGLOBAL", "BTN_SIGN", sign_button("light")),
         states=4, margin="8,0,42,0")
    skin(G, "imgframe", "gs_btn_sign_v3", src=image("PNGGLOBAL", "BTN_SIGN_v3", sign_button("soft")),
         states=4, margin="8,0,42,0")
    skin(G, "imgframe", "gs_btn_sign_black", src=image("PNGGLOBAL", "BTN_SIGN_black", sign_button("dark")),
         states=4, margin="8,0,42,0")
    caption_buttons()
    for name, glyph in (("wechat", g_chat), ("phone", g_phone), ("mail", g_mail)):
        skin(G, "imglist", "gs_btn_%s_business" % name, src=image(
            "PNGGLOBAL", "BTN_%s_BUSINESS" % name.upper(),
            icon_button(40, 40, glyph, "filled", round_bg=True, gsize=34, width=1.6)), states=4)
        skin(G, "imglist", "gs_btn_%s_normal" % name, src=image(
            "PNGGLOBAL", "BTN_%s_NORMAL" % name.upper(),
            icon_button(40, 40, glyph, "outline", round_bg=True, gsize=34, width=1.6, border=True)), states=4)
        skin(G, "imglist", "gs_icon_%s_40" % name, src=image(
            "PNGGLOBAL", "ICON_%s_40" % name.upper(),
            single_icon(40, [circle(20, 20, 19.5, ACCENT_PALE)] + glyph(20, 20, 34, ACCENT, 1.6))))
    skin(G, "imglist", "gs_btn_wechat_normal_v3", src=image(
        "PNGGLOBAL", "BTN_WECHAT_NORMAL_v3", icon_button(32, 32, g_chat, "soft", round_bg=True, gsize=28)), states=4)
    skin(G, "imglist", "gs_btn_wechat_normal_black", src=image(
        "PNGGLOBAL", "BTN_WECHAT_NORMAL_black", icon_button(40, 40, g_chat, "dark", round_bg=True, gsize=34)),
        states=4)
    avatar = single_icon(30, [circle(15, 15, 15, ACCENT_PALE2)] + g_person(15, 17, 28, "#8FB0EC"))
    skin(G, "imglist", "gs_icon_wechat", src=image("PNGGLOBAL", "ICON_AVATAR", avatar))
    # The logo in title bars, as skins so that it follows the window's scale.
    skin(G, "imglist", "gs_logo_30", src=image("PNGGLOBAL", "LOGO_30", logo(30)))
    skin(G, "imglist", "gs_logo_20", src=image("PNGGLOBAL", "LOGO_20", logo(20)))
    skin(G, "imglist", "gs_icon_wechat_v3", src=image("PNGGLOBAL", "ICON_AVATAR_v3", single_icon(
        30, [circle(15, 15, 15, "#E6E8EB")] + g_person(15, 17, 28, "#AEB4BD"))))
    skin(G, "imglist", "gs_icon_normal", src=image("PNGGLOBAL", "ICON_AVATAR_40", single_icon(
        40, [circle(20, 20, 20, ACCENT_PALE2)] + g_person(20, 22, 36, "#8FB0EC"))))
    skin(G, "imglist", "gs_icon_yes", src=image("PNGGLOBAL", "ICON_YES", single_icon(
        16, [circle(8, 8, 7.5, ACCENT)] + g_check(8, 8, 13, WHITE, 1.6))))
    skin(G, "imglist", "gs_bg_head", src=image("PNGGLOBAL", "BG_HEAD", single_icon(
        30, [circle(15, 15, 14.5, None, "#E3E5E8", 1)])))
    for suffix, kind in (("", "light"), ("_black", "dark")):
        for role, glyph, margin_left in (("web", g_globe, 24), ("customer", g_headset, 24),
                                         ("update", g_update, 26)):
            src = image("PNGGLOBAL", "BTN_%s%s" % (role.upper(), suffix),
                        icon_text_button(40, 24, margin_left, glyph, "flat" if kind == "light" else "dark"))
            skin(G, "imgframe", "gs_btn_%s%s" % (role, suffix), src=src, states=4,
                 margin="%d,4,4,4" % margin_left)
            src = image("PNGGLOBAL", "OS_BTN_%s%s" % (role.upper(), suffix),
                        icon_text_button(38, 24, 22, glyph, "flat" if kind == "light" else "dark"))
            skin(G, "imgframe", "gs_os_btn_%s%s" % (role, suffix), src=src, states=4, margin="22,4,4,4")
    for name, kind, size in (("gs_dlg_btn_close_black", "black", 20), ("gs_dlg_btn_close_white", "white", 20),
                             ("gs_dlg_btn_close", "light", 20), ("gs_dlg_btn_close_30", "light", 30)):
        src = image("PNGGLOBAL", name[3:].upper(), icon_button(size, size, g_close, kind, gsize=size * 0.8))
        skin(G, "imglist", name, src=src, states=4)
    skin(G, "imgframe", "gs_dlg_btn_strong", src="PNGGLOBAL:BTN_STRONG", states=4, margin="6")
    skin(G, "imgframe", "gs_dlg_btn_normal", src="PNGGLOBAL:BTN_NORMAL", states=4, margin="6")
    skin(G, "imgframe", "gs_dlg_bg_hm", src=image("PNGGLOBAL", "DLG_BG_HM", plain_frame(16, 16, 6, WHITE, "#E3E5E8")),
         margin="7")
    skin(G, "imglist", "gs_btn_refreshWeb", src=image("PNGGLOBAL", "BTN_REFRESH_WEB",
                                                       icon_button(24, 24, g_refresh, "accent", gsize=20)), states=4)
    skin(G, "imglist", "gs_bkg_load_fail", src=image("PNGGLOBAL", "BKG_LOAD_FAIL", load_fail(False)))
    skin(G, "imglist", "gs_bkg_load_fail_black", src=image("PNGGLOBAL", "BKG_LOAD_FAIL_black", load_fail(True)))
    skin(G, "imglist", "gs_btn_loadclose", src=image("PNGGLOBAL", "BTN_LOAD_CLOSE",
                                                      icon_button(16, 16, g_close, "light", gsize=14, width=1.3)),
         states=4)
    skin(G, "imglist", "gs_btn_loadclose_black", src=image("PNGGLOBAL", "BTN_LOAD_CLOSE_black",
                                                            icon_button(16, 16, g_close, "dark", gsize=14, width=1.3)),
         states=4)
    skin(G, "imglist", "skin.icon.success", src=image("PNGGLOBAL", "ICON_SUCCESS", status_icon(40, True)))
    skin(G, "imglist", "skin.icon.fail", src=image("PNGGLOBAL", "ICON_FAIL", status_icon(40, False)))
    skin(G, "imglist", "gs_star1", src=image("PNGGLOBAL", "star1", single_icon(16, g_star(8, 8.6, 16, RAIL))))
    skin(G, "imglist", "gs_star2", src=image("PNGGLOBAL", "star2", single_icon(16, g_star(8, 8.6, 16, ACCENT))))
    skin(G, "imgframe", "gs_bg_vora_invite_comment", src=image(
        "PNGGLOBAL", "bg_vora_invite_comment", shadow_frame(40, 40, 7, 6, band=ACCENT)), margin="16")
    skin(G, "imglist", "gs_btn_vora_close", src=image("PNGGLOBAL", "BTN_VORA_CLOSE",
                                                       icon_button(16, 16, g_close, "light", gsize=14, width=1.3)),
         states=4)


def sign_button(kind):
    """Sign-in button: the text on the left, a chevron in the right 42 px."""
    pal = glyph_palette(kind)
    cw, ch = 80, 32

    def draw(i):
        bg, fg = pal[i]
        out = []
        if bg:
            out.append(rect(0, 2, cw, ch - 4, (ch - 4) / 2, bg))
        out.extend(g_chevron_down(cw - 21, ch / 2, 16, fg, 1.5))
        return out
    return cells(cw, ch, 4, draw)


def load_fail(dark):
    """A page with a red cross: the web page did not load."""
    c = "#5A5F66" if dark else "#C9CED6"
    body = [rect(18.5, 10.5, 43, 52, 5, None, c, 2),
            path("M28 26 L52 26 M28 34 L46 34", None, c, 2),
            circle(52, 56, 12, RED)]
    body += g_close(52, 56, 14, WHITE, 2)
    return svg(80, 80, body)


def build_system():
    """The kit's own system images: plain versions of every standard part."""
    S = "PNGSYSTEM"
    image(S, "SYS_BORDER", plain_frame(8, 8, 0, WHITE, states=4, state_borders=[BORDER, "#B8C6DD", ACCENT, "#ECEDEF"]))
    image(S, "SYS_CHECKBOX", check_box())
    image(S, "SYS_RADIO", radio_box())
    image(S, "SYS_FOCUS_CHECKBOX", svg(16, 16, [rect(0.5, 0.5, 15, 15, 4, None, ACCENT_PALE2, 1)]))
    image(S, "SYS_FOCUS_RADIO", svg(16, 16, [circle(8, 8, 7.5, None, ACCENT_PALE2, 1)]))
    image(S, "SYS_DROPBTN", cells(16, 16, 4, lambda i: g_chevron_down(8, 8, 14, [GLYPH, ACCENT, ACCENT_DOWN,
                                                                                  DISABLED][i], 1.4)))
    image(S, "SYS_SCROLLBAR", scroll_bar("#F2F3F5", 16))
    image(S, "SYS_TREE_CHECKBOX", cells(16, 16, 3, lambda i: [
        rect(2.5, 2.5, 11, 11, 2.5, [WHITE, ACCENT, ACCENT][i], [("#AEB4BD"), ACCENT, ACCENT][i], 1)] + (
        g_check(8, 8, 12, WHITE, 1.8) if i == 1 else ([rect(5, 7.25, 6, 1.5, 0.75, WHITE)] if i == 2 else []))))
    image(S, "SYS_TREE_TOGGLE", cells(16, 16, 4, lambda i: (g_chevron_right if i < 2 else g_chevron_down)(
        8, 8, 14, [GLYPH, ACCENT, GLYPH, ACCENT][i], 1.4)))
    image(S, "SYS_TREE_LINES", cells(16, 16, 3, lambda i: [
        [path("M8 0 L8 16 M8 8 L16 8", None, RAIL, 1)],
        [path("M8 0 L8 8 L16 8", None, RAIL, 1)],
        [path("M8 0 L8 16", None, RAIL, 1)]][i]))
    image(S, "SYS_HEADER", cells(12, 12, 3, lambda i: [rect(0, 0, 12, 12, 0, [WHITE, ACCENT_PALE, ACCENT_PALE2][i]),
                                                      rect(0, 11, 12, 1, 0, LINE)]))
    image(S, "SYS_SPLIT_VERT", svg(6, 12, [rect(2, 0, 2, 12, 1, RAIL)]))
    image(S, "SYS_SPLIT_HORZ", svg(12, 6, [rect(0, 2, 12, 2, 1, RAIL)]))
    image(S, "SYS_PROG_BKGND", bar(8, 6, RAIL))
    image(S, "SYS_PROG_BAR", bar(8, 6, ACCENT))
    image(S, "SYS_VERT_PROG_BKGND", svg(6, 8, [rect(0, 0, 6, 8, 3, RAIL)]))
    image(S, "SYS_VERT_PROG_BAR", svg(6, 8, [rect(0, 0, 6, 8, 3, ACCENT)]))
    image(S, "SYS_SLIDER_THUMB", slider_thumb())
    image(S, "SYS_TAB_PAGE", cells(16, 16, 3, lambda i: [rect(0, 0, 16, 16, 0, [None, ACCENT_PALE, WHITE][i])] + (
        [rect(0, 14, 16, 2, 0, ACCENT)] if i == 2 else [])))
    image(S, "SYS_BTN_MINIMIZE", icon_button(28, 28, g_min, "light", gsize=24))
    image(S, "SYS_BTN_RESTORE", icon_button(28, 28, g_restore, "light", gsize=24))
    image(S, "SYS_BTN_CLOSE", icon_button(28, 28, g_close, "close", gsize=24))
    image(S, "SYS_BTN_MAXIMIZE", icon_button(28, 28, g_max, "light", gsize=24))
    image(S, "SYS_MENU_CHECK", cells(16, 16, 2, lambda i: g_check(8, 8, 13, [TEXT, WHITE][i], 1.6)))
    image(S, "SYS_MENU_ARROW", cells(16, 16, 2, lambda i: g_chevron_right(8, 8, 14, [GLYPH, ACCENT][i], 1.4)))
    image(S, "SYS_MENU_SEP", svg(8, 5, [rect(0, 2, 8, 1, 0, LINE)]))
    image(S, "SYS_MENU_BORDER", plain_frame(8, 8, 0, WHITE, "#D5D9DF"))
    image(S, "SYS_MENU_SKIN", cells(12, 12, 2, lambda i: [] if i == 0 else [rect(0, 0, 12, 12, 0, ACCENT_PALE)]))
    image(S, "SYS_ICONS", cells(32, 32, 4, lambda i: [circle(16, 16, 15, [ACCENT, ACCENT, "#F5A623", RED][i])] + [
        g_info, g_question, g_bang, g_close][i](16, 16, 30 if i < 3 else 22, WHITE, 3)))
    image(S, "SYS_WND_BKGND", plain_frame(8, 8, 0, WHITE, "#D5D9DF"))
    image(S, "SYS_BTN_PREV", icon_button(16, 16, g_chevron_left, "light", gsize=14, width=1.4))
    image(S, "SYS_BTN_NEXT", icon_button(16, 16, g_chevron_right, "light", gsize=14, width=1.4))
    image(S, "SYS_SPIN_DOWN", icon_button(16, 10, g_chevron_down, "light", gsize=12, width=1.3, radius=2))
    image(S, "SYS_SPIN_UP", icon_button(16, 10, g_chevron_up, "light", gsize=12, width=1.3, radius=2))


def build_app():
    A = APP_SKINS
    P = "PNG"
    image("ICON", "ICON_LOGO", logo(32))
    # Tray menu and floating window.
    skin(A, "imgframe", "gs_tray_bg", src=image(P, "TRAY_BG", shadow_frame(40, 40, 6, 6)), margin="14")
    skin(A, "imgframe", "gs_tray_item", src=image(P, "TRAY_ITEM", cells(
        16, 16, 2, lambda i: [] if i == 0 else [rect(0, 0, 16, 16, 4, ACCENT_PALE)])), states=2, margin="5")
    skin(A, "imgframe", "gs_flow_bg_js", src=image(P, "FLOW_BG", flow_bg()), margin="60,0,40,0")
    skin(A, "imgframe", "gs_flow_menu_bg", src=image(P, "FLOW_MENU_BG", shadow_frame(40, 40, 6, 8)), margin="16")
    skin(A, "imgframe", "gs_flow_menu", src=image(P, "FLOW_MENU", cells(
        16, 16, 2, lambda i: [] if i == 0 else [rect(0, 0, 16, 16, 4, ACCENT_PALE)])), states=2, margin="5")
    skin(A, "imglist", "gs_flow_menu_icon", src=image(P, "FLOW_MENU_ICON", cells(
        16, 16, 3, lambda i: [g_eye_off, g_window, g_power][i](8, 8, 16, GLYPH, 1.3))), states=3)
    # Main window: session tabs, tool bar, drop area, settings buttons.
    skin(A, "imglist", "btn_video", src=image(P, "SKIN_BTN_VIDEOCOMPRESS", session_tab(g_film)), states=4)
    skin(A, "imglist", "btn_gif", src=image(P, "SKIN_BTN_GIFCOMPRESS", session_tab(g_picture)), states=4)
    skin(A, "imgframe", "skin_btn_addfile", src=image(P, "SKIN_BTN_ADDFILE",
                                                       icon_text_button(60, 32, 30, g_file, "strong")),
         states=4, margin="30,6,6,6")
    skin(A, "imgframe", "skin_btn_addfolder", src=image(P, "SKIN_BTN_ADDFOLDER",
                                                         icon_text_button(60, 32, 30, g_folder, "normal")),
         states=4, margin="30,6,6,6")
    skin(A, "imgframe", "skin_btn_empty", src=image(P, "SKIN_BTN_EMPTY",
                                                     icon_text_button(60, 32, 30, g_trash, "flat")),
         states=4, margin="30,6,6,6")
    skin(A, "imglist", "skin_btn_allset", src=image(P, "SKIN_BTN_ALLSET",
                                                     icon_button(24, 24, g_gear, "accent", gsize=22)), states=4)
    skin(A, "imglist", "skin_btn_outputdir", src=image(P, "SKIN_BTN_OUTPUTDIR",
                                                        icon_button(28, 28, g_folder, "accent", gsize=24)), states=4)
    skin(A, "imgframe", "skin_btn_compress", src=image(P, "SKIN_BTN_COMPRESS",
                                                     icon_text_button(60, 36, 34, g_play, "strong")),
         states=4, margin="34,8,8,8")
    # The same button while a batch runs: "Cancel All" with a stop mark.
    skin(A, "imgframe", "skin_btn_cancel_all", src=image(P, "SKIN_BTN_CANCEL_ALL",
                                                       icon_text_button(60, 36, 34, g_stop, "strong")),
         states=4, margin="34,8,8,8")
    skin(A, "imglist", "skin_btn_gif_add", src=image(P, "SKIN_BTN_GIF_ADD", icon_button(
        16, 12, g_chevron_up, "light", gsize=12, width=1.3, radius=2)), states=4)
    skin(A, "imglist", "skin_btn_gif_cut", src=image(P, "SKIN_BTN_GIF_CUT", icon_button(
        16, 12, g_chevron_down, "light", gsize=12, width=1.3, radius=2)), states=4)
    skin(A, "imglist", "skin_videotip", src=image(P, "SKIN_VIDEOTIP", cells(
        16, 16, 2, lambda i: [circle(8, 8, 7, [GLYPH, ACCENT][i])] + g_info(8, 8.5, 14, WHITE, 1.6))), states=2)
    skin(A, "imgframe", "img_tip", src=image(P, "img_tip", tip_bubble(60, 40, WHITE, BORDER, 20)),
         margin="8,8,30,14")
    skin(A, "imgframe", "img_tip_en", src=image(P, "img_tip_en", tip_bubble(60, 40, WHITE, BORDER, 20)),
         margin="8,8,30,14")
    # File list rows.
    skin(A, "imgframe", "skin_progress_empty", src=image(P, "SKIN_PROGRESS_EMPTY", bar(8, 4, RAIL)),
         margin="2,0,2,0")
    skin(A, "imgframe", "skin_progress_pos", src=image(P, "SKIN_PROGRESS_POS", bar(8, 4, ACCENT)),
         margin="2,0,2,0")
    skin(A, "imgframe", "progress_fail", src=image(P, "PROGRESS_FAIL", bar(8, 4, RED)), margin="2,0,2,0")
    skin(A, "imglist", "skin_btn_start", src=image(P, "SKIN_BTN_START", icon_button(
        24, 24, g_play, "outline", round_bg=True, gsize=18, width=0, border=True)), states=4)
    skin(A, "imglist", "skin_btn_end", src=image(P, "SKIN_BTN_END", icon_button(
        24, 24, g_stop, "outline", round_bg=True, gsize=20, width=0, border=True)), states=4)
    skin(A, "imglist", "skin_btn_recover", src=image(P, "SKIN_BTN_RECOVER", icon_button(
        24, 24, g_retry, "outline", round_bg=True, gsize=22, width=1.5, border=True)), states=4)
    skin(A, "imglist", "skin_btn_lvremove", src=image(P, "SKIN_BTN_LVREMOVE", icon_button(
        20, 20, g_close, "light", gsize=16, width=1.4)), states=4)
    skin(A, "imglist", "skin_btn_openlvfile", src=image(P, "SKIN_BTN_OPENLVFILE", icon_button(
        24, 24, g_folder, "accent", gsize=20)), states=4)
    skin(A, "imglist", "skin_btn_errortip", src=image(P, "SKIN_BTN_ERRORTIP", cells(
        16, 16, 4, lambda i: [circle(8, 8, 7, [RED, "#FF7373", RED_DOWN, DISABLED][i])] + g_bang(
            8, 8, 14, WHITE, 1.6))), states=4)
    skin(A, "imgframe", "skin_lv_item", src=image(P, "SKIN_LV_ITEM", cells(
        12, 12, 3, lambda i: [rect(0, 0, 12, 12, 0, [WHITE, "#F7F9FC", ACCENT_PALE][i]),
                              rect(0, 11, 12, 1, 0, LINE_LIGHT)])), states=3, margin="2,2,2,2")
    skin(A, "imglist", "skin_lv_thumb", src=image(P, "SKIN_LV_THUMB", svg(
        64, 40, [rect(0, 0, 64, 40, 4, "#F0F2F5")] + g_film(32, 20, 30, DISABLED, 1.5))))
    skin(A, "scrollbar", "scrollbar_home", src="PNGGLOBAL:SCROLL_BAR_NO_BKGND", margin="4")
    # Dialogs.
    skin(A, "imgframe", "skin_edit_frame", src="PNGGLOBAL:BG_BORDER_GRAY", states=4, margin="3")
    skin(A, "imglist", "skin_slider_thumb", src="PNGGLOBAL:SLIDER_THUMB", states=4)
    skin(A, "imgframe", "skin_slider_empty", src=image(P, "SKIN_SLIDER_EMPTY", bar(8, 6, RAIL)), margin="3,0,3,0")
    skin(A, "imgframe", "skin_slider_pos", src=image(P, "SKIN_SLIDER_POS", bar(8, 6, ACCENT)), margin="3,0,3,0")
    skin(A, "imglist", "skin_slider_tip", src=image(P, "SKIN_SLIDER_TIP", slider_tip()))
    skin(A, "imgframe", "btn_tooutdir", src=image(P, "BTN_TOOUTDIR", frame_button(20, 32, 16, "strong")),
         states=4, margin="9,0,9,0")
    skin(A, "imgframe", "btn_tooutdir_en", src="PNG:BTN_TOOUTDIR", states=4, margin="9,0,9,0")
    skin(A, "imglist", "img_good", src=image(P, "IMG_GOOD", good_picture()))
    skin(A, "imgframe", "img_filtertip", src=image(P, "IMG_FILTERTIP", plain_frame(16, 16, 4, "#FFF3F3")),
         margin="5")
    skin(A, "imglist", "skin_img_warning", src=image(P, "IMG_WARNING", single_icon(
        20, [circle(10, 10, 9, RED)] + g_bang(10, 10, 18, WHITE, 1.8))))
    skin(A, "imglist", "skin_filter_title", src=image(P, "IMG_FILTER_TITLE", svg(
        4, 14, [rect(0, 0, 4, 14, 2, RED)])))
    # The tip box's own pictures (its layout defines skins of the same look).
    T = "PNGTIP"
    skin(A, "imgframe", "skin_bkg_defalut", src=image(T, "SKIN_BKG_DEFALUT", shadow_frame(32, 32, 5, 6)),
         margin="12")
    skin(A, "imglist", "skin_btn_tipclose", src=image(T, "SKIN_BTN_TIPCLOSE", icon_button(
        20, 20, g_close, "light", gsize=16, width=1.4)), states=4)
    skin(A, "imglist", "skin_img_success", src=image(T, "SKIN_IMG_SUCCESS", status_icon(48, True)))
    skin(A, "imglist", "skin_img_fail", src=image(T, "SKIN_IMG_FAIL", status_icon(48, False)))
    skin(A, "imgframe", "skin_btn_ok", src=image(T, "SKIN_BTN_OK", frame_button(20, 20, 4, "strong")),
         states=4, margin="6")
    skin(A, "imgframe", "skin_btn_normal", src=image(T, "SKIN_BTN_NORMAL", frame_button(20, 20, 4, "normal")),
         states=4, margin="6")


def flow_bg():
    """The floating window: a white pill on a soft shadow with the logo at
    its left end. As high as the window, so only the straight middle
    stretches (the skin's margins keep both ends whole)."""
    w, h, pad = 120, 80, 10
    body = []
    for k in range(pad):
        a = 0.006 + 0.02 * ((pad - k) / pad) ** 2
        body.append(rect(pad - k - 1, pad - k - 1 + 1, w - 2 * (pad - k - 1), h - 2 * (pad - k - 1) - 1,
                         (h - 2 * pad) / 2 + k + 1, "#000000%02X" % int(a * 255)))
    r = (h - 2 * pad) / 2
    body.append(rect(pad + 0.5, pad + 0.5, w - 2 * pad - 1, h - 2 * pad - 1, r - 0.5, WHITE, "#E3E5E8", 1))
    mark = 28
    body.append('<g transform="translate(%s %s)">' % (fmt(pad + r - mark / 2 - 4), fmt((h - mark) / 2)))
    body.extend(logo_body(mark))
    body.append('</g>')
    return svg(w, h, body)


def slider_tip():
    w, h = 40, 24
    return svg(w, h, [path("M4 0 L%d 0 Q%d 0 %d 4 L%d %d Q%d %d %d %d L%d %d L%d %d L%d %d L4 %d Q0 %d 0 %d "
                           "L0 4 Q0 0 4 0 Z" % (w - 4, w, w, w, h - 10, w, h - 6, w - 4, h - 6,
                                                w / 2 + 5, h - 6, w / 2, h, w / 2 - 5, h - 6,
                                                h - 6, h - 6, h - 10), ACCENT)])


def good_picture():
    s = 88
    body = [circle(44, 46, 34, ACCENT_PALE), circle(44, 46, 24, ACCENT)]
    body += g_check(44, 46, 42, WHITE, 4)
    for x, y, r in ((14, 18, 3), (74, 14, 2.5), (80, 60, 2), (8, 62, 2)):
        body.append(circle(x, y, r, ACCENT_PALE2 if r < 3 else "#B4CBF3"))
    return svg(s, s, body)


# --- output ----------------------------------------------------------------

def xml_attr(v):
    return str(v).replace("&", "&amp;").replace('"', "&quot;").replace("<", "&lt;")


def skin_lines(skins):
    out = []
    for kind, name, attrs in skins:
        parts = ['name="%s"' % name]
        for k in ("src", "states", "vertical", "margin", "scale", "normal", "hover", "pushdown", "disable"):
            if k in attrs:
                parts.append('%s="%s"' % (k, xml_attr(attrs[k])))
        out.append("  <%s %s/>" % (kind, " ".join(parts)))
    return out


def write(path_, data, binary=False):
    os.makedirs(os.path.dirname(path_), exist_ok=True)
    with open(path_, "wb" if binary else "w", encoding=None if binary else "utf-8") as f:
        f.write(data)


def main():
    build_global()
    build_system()
    build_app()
    gifs = {
        "PNGGLOBAL:loading_dotted": loading_gif(ACCENT, "#D6E4FB"),
        "PNGGLOBAL:loading_dotted_black": loading_gif("#FFFFFF", "#55595F"),
        "PNGGLOBAL:loading_dotted_v3": loading_gif("#8A8F99", "#E1E4E9"),
    }
    files = {}  # "TYPE:name" -> path relative to resources/
    for key, text in sorted(IMAGES.items()):
        group, name = key.split(":", 1)
        rel = "images/%s/%s.svg" % (group.lower(), name)
        write(os.path.join(RES, rel), text)
        files[key] = rel
    for key, data in sorted(gifs.items()):
        group, name = key.split(":", 1)
        rel = "images/%s/%s.gif" % (group.lower(), name)
        write(os.path.join(RES, rel), data, binary=True)
        files[key] = rel
    # Every image a skin names is drawn.
    for kind, name, attrs in GLOBAL_SKINS + APP_SKINS:
        if "src" in attrs and attrs["src"] not in files:
            raise SystemExit("skin %s names the missing image %s" % (name, attrs["src"]))
    head = ("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<!-- Written by scripts/make_art.py; sizes are pixels at 100 %. -->\n")
    write(os.path.join(RES, "global/global_skin.xml"),
          head + "<skin>\n" + "\n".join(skin_lines(GLOBAL_SKINS)) + "\n</skin>\n")
    write(os.path.join(RES, "values/skin.xml"),
          head + "<skin>\n" + "\n".join(skin_lines(APP_SKINS)) + "\n</skin>\n")
    files["UIDEFGLOBAL:global_skin"] = "global/global_skin.xml"
    files["values:skin"] = "values/skin.xml"
    update_index(files)
    print("%d images, %d global skins, %d program skins" % (len(files) - 2, len(GLOBAL_SKINS), len(APP_SKINS)))


def update_index(files):
    """Adds a line for each file the index lacks, at the end of its group."""
    idx_path = os.path.join(RES, "uires.idx")
    with open(idx_path, encoding="utf-8") as f:
        text = f.read()
    for key, rel in sorted(files.items()):
        group, name = key.split(":", 1)
        if re.search(r'<file name="%s" path=' % re.escape(name), section(text, group)):
            continue
        line = '    <file name="%s" path="%s"/>\n' % (name, rel)
        close = "  </%s>" % group
        if close not in text:
            raise SystemExit("uires.idx has no group %s" % group)
        text = text.replace(close, line + close, 1)
    with open(idx_path, "w", encoding="utf-8") as f:
        f.write(text)


def section(text, group):
    m = re.search(r"<%s>(.*?)</%s>" % (group, group), text, re.S)
    return m.group(1) if m else ""


if __name__ == "__main__":
    sys.exit(main())
