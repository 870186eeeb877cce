#!/usr/bin/env python3
"""Writes the phone's skin: every background, button image and icon as an SVG file named by its
resource number (or by its role where the window gives it none).

The SVG files are the sources the program carries; it renders them at the screen's pixel ratio
when it starts, so they stay sharp at 1x and 2x. Change the drawing here and run

    python3 resources/skin/make_skin.py

to rewrite resources/skin/svg/. Positions of the handset's controls are repeated in
ui/handset_layout.cpp; keep the two in step.
"""

import os
import sys

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "svg")

# The colour key: pixels of exactly this colour are cut out of the handset window.
KEY = "#ffff00"

FONT = "sans-serif"

# Handset size and the rectangles the background leaves for the display.
HANDSET_W, HANDSET_H = 272, 600
BODY = (4, 4, 264, 592, 40)
BEZEL = (16, 48, 240, 184, 16)
SCREEN = (22, 54, 228, 172, 11)


def svg(width, height, body, defs=""):
    return (
        f'<svg xmlns="http://www.w3.org/2000/svg" version="1.2" baseProfile="tiny" '
        f'width="{width}" height="{height}" viewBox="0 0 {width} {height}">\n'
        f"<defs>\n{defs}</defs>\n{body}</svg>\n"
    )


def gradient(gid, top, bottom, vertical=True):
    x2, y2 = ("0", "1") if vertical else ("1", "0")
    return (
        f'<linearGradient id="{gid}" x1="0" y1="0" x2="{x2}" y2="{y2}">'
        f'<stop offset="0" stop-color="{top}"/><stop offset="1" stop-color="{bottom}"/>'
        f"</linearGradient>\n"
    )


def rect(x, y, w, h, r, fill, stroke=None, stroke_width=1, extra=""):
    s = f' stroke="{stroke}" stroke-width="{stroke_width}"' if stroke else ""
    return f'<rect x="{x}" y="{y}" width="{w}" height="{h}" rx="{r}" ry="{r}" fill="{fill}"{s}{extra}/>\n'


def text(x, y, content, size, fill, weight="bold", anchor="middle", spacing=None, squeeze=1.0):
    sp = f' letter-spacing="{spacing}"' if spacing else ""
    if squeeze != 1.0:
        # Narrowed about its anchor point, so a long caption keeps its height and still fits.
        return (
            f'<g transform="translate({x} {y}) scale({squeeze:.3f} 1)">'
            f'<text x="0" y="0" font-family="{FONT}" font-size="{size}" font-weight="{weight}" '
            f'fill="{fill}" text-anchor="{anchor}"{sp}>{content}</text></g>\n'
        )
    return (
        f'<text x="{x}" y="{y}" font-family="{FONT}" font-size="{size}" font-weight="{weight}" '
        f'fill="{fill}" text-anchor="{anchor}"{sp}>{content}</text>\n'
    )


# The smallest text the handset draws, in pixels at scale 1.
MIN_TEXT = 11


def caption_squeeze(content, size, room):
    # A generous estimate of a bold sans-serif capital's advance; a space is narrower.
    width = sum(0.36 if ch == " " else 0.74 for ch in content) * size
    return min(1.0, room / width)


# ---- icons, drawn in a 24 x 24 box -------------------------------------------------------


def icon(kind, colour, x, y, scale=1.0, rotate=0):
    body = ICONS[kind](colour)
    t = f"translate({x} {y}) scale({scale})"
    if rotate:
        t += f" rotate({rotate} 12 12)"
    return f'<g transform="{t}">\n{body}</g>\n'


def handset(c):
    return (
        f'<path d="M5.2 3.2 C3.6 3.6 2.6 5 2.8 6.8 C3.6 13.8 10.2 20.4 17.2 21.2 '
        f'C19 21.4 20.4 20.4 20.8 18.8 L21.3 16.6 C21.5 15.8 21.1 15 20.3 14.7 L16.9 13.4 '
        f'C16.2 13.1 15.4 13.3 14.9 13.9 L13.6 15.4 C11.2 14.2 9.8 12.8 8.6 10.4 L10.1 9.1 '
        f'C10.7 8.6 10.9 7.8 10.6 7.1 L9.3 3.7 C9 2.9 8.2 2.5 7.4 2.7 Z" fill="{c}"/>\n'
    )


def key(c):
    return (
        f'<circle cx="8" cy="12" r="4.6" fill="none" stroke="{c}" stroke-width="2.4"/>\n'
        f'<path d="M12.4 12 H21 M17.5 12 V15.5 M20.5 12 V14.5" fill="none" stroke="{c}" '
        f'stroke-width="2.4" stroke-linecap="round"/>\n'
    )


def book(c):
    return (
        f'<rect x="5" y="3" width="14" height="18" rx="2" fill="none" stroke="{c}" '
        f'stroke-width="2.2"/>\n'
        f'<path d="M8.5 3 V21" stroke="{c}" stroke-width="2"/>\n'
        f'<circle cx="13.8" cy="10" r="2.1" fill="{c}"/>\n'
        f'<path d="M10.6 16.2 Q13.8 11.8 17 16.2 Z" fill="{c}"/>\n'
    )


def clock(c):
    return (
        f'<circle cx="12" cy="12" r="8.6" fill="none" stroke="{c}" stroke-width="2.2"/>\n'
        f'<path d="M12 7 V12 L15.5 14.2" fill="none" stroke="{c}" stroke-width="2.2" '
        f'stroke-linecap="round" stroke-linejoin="round"/>\n'
    )


def power(c):
    return (
        f'<path d="M7.4 7.2 A7 7 0 1 0 16.6 7.2" fill="none" stroke="{c}" stroke-width="2.6" '
        f'stroke-linecap="round"/>\n'
        f'<path d="M12 3.5 V11" stroke="{c}" stroke-width="2.6" stroke-linecap="round"/>\n'
    )


def minimize(c):
    return f'<path d="M6.5 12.5 H17.5" stroke="{c}" stroke-width="2.8" stroke-linecap="round"/>\n'


def menu(c):
    return (
        f'<path d="M5 7 H19 M5 12 H19 M5 17 H19" stroke="{c}" stroke-width="2.4" '
        f'stroke-linecap="round"/>\n'
    )


def speaker(c):
    return (
        f'<path d="M3.5 9.2 H7.5 L12.5 5 V19 L7.5 14.8 H3.5 Z" fill="{c}" stroke="{c}" '
        f'stroke-width="1.2" stroke-linejoin="round"/>\n'
        f'<path d="M15.6 9 Q17.6 12 15.6 15 M18.2 6.4 Q22 12 18.2 17.6" fill="none" '
        f'stroke="{c}" stroke-width="2" stroke-linecap="round"/>\n'
    )


def microphone(c):
    return (
        f'<rect x="8.6" y="3" width="6.8" height="11.4" rx="3.4" fill="{c}"/>\n'
        f'<path d="M5.8 11.4 A6.2 6.2 0 0 0 18.2 11.4 M12 17.6 V21 M8.6 21 H15.4" fill="none" '
        f'stroke="{c}" stroke-width="2" stroke-linecap="round"/>\n'
    )


def microphone_off(c):
    # The microphone struck through: its speech does not go out.
    return microphone(c) + (
        f'<path d="M4.5 3.5 L19.5 20.5" stroke="#23272e" stroke-width="4.2" '
        f'stroke-linecap="round"/>\n'
        f'<path d="M4.5 3.5 L19.5 20.5" stroke="{c}" stroke-width="2.2" stroke-linecap="round"/>\n'
    )


def cross(c):
    return (
        f'<path d="M7 7 L17 17 M17 7 L7 17" stroke="{c}" stroke-width="2.6" '
        f'stroke-linecap="round"/>\n'
    )


def pause(c):
    return (
        f'<path d="M8.5 5.5 V18.5 M15.5 5.5 V18.5" stroke="{c}" stroke-width="3.2" '
        f'stroke-linecap="round"/>\n'
    )


def play(c):
    return f'<path d="M7.5 4.8 L19 12 L7.5 19.2 Z" fill="{c}" stroke="{c}" stroke-width="1.6" stroke-linejoin="round"/>\n'


def forward(c):
    # A call handed on: an arrow leaving to the right.
    return (
        f'<path d="M3.5 16.5 Q4.5 8.5 14 8.5 H18.5" fill="none" stroke="{c}" stroke-width="2.4" '
        f'stroke-linecap="round"/>\n'
        f'<path d="M15 4.5 L19.5 8.5 L15 12.5" fill="none" stroke="{c}" stroke-width="2.4" '
        f'stroke-linecap="round" stroke-linejoin="round"/>\n'
    )


def people(c):
    # Two heads: one more party on the call.
    return (
        f'<circle cx="9" cy="8" r="3.4" fill="{c}"/>\n'
        f'<path d="M2.8 19.5 Q9 10.5 15.2 19.5 Z" fill="{c}"/>\n'
        f'<path d="M17.5 6.5 V13.5 M14 10 H21" stroke="{c}" stroke-width="2.2" '
        f'stroke-linecap="round"/>\n'
    )


def person_off(c):
    # One head with a minus: a party leaves the call.
    return (
        f'<circle cx="9" cy="8" r="3.4" fill="{c}"/>\n'
        f'<path d="M2.8 19.5 Q9 10.5 15.2 19.5 Z" fill="{c}"/>\n'
        f'<path d="M14 10 H21" stroke="{c}" stroke-width="2.2" stroke-linecap="round"/>\n'
    )


def check(c):
    return (
        f'<path d="M5 12.5 L10 17.5 L19 7" fill="none" stroke="{c}" stroke-width="3" '
        f'stroke-linecap="round" stroke-linejoin="round"/>\n'
    )


ICONS = {
    "pause": pause,
    "play": play,
    "forward": forward,
    "people": people,
    "person_off": person_off,
    "check": check,
    "handset": handset,
    "key": key,
    "book": book,
    "clock": clock,
    "power": power,
    "minimize": minimize,
    "menu": menu,
    "speaker": speaker,
    "microphone": microphone,
    "microphone_off": microphone_off,
    "cross": cross,
}

# ---- button faces -----------------------------------------------------------------------

# Three states of every face: normal, pressed, highlighted (under the mouse).
STATES = ("normal", "pressed", "highlighted")

DARK = {
    "normal": ("#535a66", "#30343b", "#6b7380", "#15171b"),
    "pressed": ("#24272d", "#3a3f47", "#2a2e35", "#0c0d10"),
    "highlighted": ("#5f6774", "#383d45", "#49d2ea", "#15171b"),
}
GREEN = {
    "normal": ("#55d97c", "#1f9448", "#8af0aa", "#0f5127"),
    "pressed": ("#1b8540", "#35b862", "#2a9c52", "#0b3d1d"),
    "highlighted": ("#66e68b", "#25a452", "#d8ffe4", "#0f5127"),
}
RED = {
    "normal": ("#f26a6d", "#b3262b", "#ff9c9e", "#5e1114"),
    "pressed": ("#a22226", "#d8474b", "#c13a3e", "#4a0c0e"),
    "highlighted": ("#ff7c7f", "#c22d32", "#ffd6d7", "#5e1114"),
}
BLUE = {
    "normal": ("#4aa8e8", "#1d66a8", "#8ccdf7", "#0d355a"),
    "pressed": ("#185b96", "#3a8fd1", "#2b76b8", "#0a2a47"),
    "highlighted": ("#5db7f2", "#2272b8", "#d5eeff", "#0d355a"),
}
GREY = {
    "normal": ("#e9edf2", "#c3cad3", "#ffffff", "#7d8793"),
    "pressed": ("#b7bec8", "#d8dde4", "#c9cfd7", "#5f6873"),
    "highlighted": ("#f4f7fa", "#cdd4dc", "#49d2ea", "#7d8793"),
}


def face(width, height, radius, palette, state, content, gid="g"):
    top, bottom, rim, edge = palette[state]
    defs = gradient(gid, top, bottom)
    body = rect(0.5, 0.5, width - 1, height - 1, radius, edge)
    body += rect(1.5, 1.5, width - 3, height - 3, radius - 1, f"url(#{gid})", rim, 1)
    dy = 1 if state == "pressed" else 0
    body += f'<g transform="translate(0 {dy})">\n{content}</g>\n'
    return svg(width, height, body, defs)


# Keypad: (resource numbers normal, pressed, highlighted), digit, letters.
KEYPAD = [
    ((166, 167, 168), "1", ""),
    ((183, 182, 181), "2", "ABC"),
    ((186, 185, 184), "3", "DEF"),
    ((147, 148, 149), "4", "GHI"),
    ((144, 145, 146), "5", "JKL"),
    ((180, 179, 178), "6", "MNO"),
    ((172, 173, 174), "7", "PQRS"),
    ((141, 142, 143), "8", "TUV"),
    ((163, 164, 165), "9", "WXYZ"),
    ((177, 176, 175), "*", ""),
    ((161, 160, 159), "0", "+"),
    ((153, 154, 155), "#", ""),
]
KEY_W, KEY_H = 72, 44


def keypad_face(state, digit, letters):
    main = "#ffffff" if state != "pressed" else "#d9f6fc"
    sub = "#c5ccd6"
    if digit == "*":
        content = text(KEY_W / 2, 35, "*", 30, main)
    elif letters:
        content = text(KEY_W / 2, 23, digit, 20, main)
        content += text(KEY_W / 2, 38, letters, MIN_TEXT, sub, spacing=1)
    else:
        content = text(KEY_W / 2, 30, digit, 21, main)
    return face(KEY_W, KEY_H, 12, DARK, state, content)


def icon_face(width, height, radius, palette, state, kind, colour, size, caption=None,
              rotate=0):
    scale = size / 24.0
    if caption:
        ix = (width - size) / 2
        content = icon(kind, colour, ix, 3, scale, rotate)
        squeeze = caption_squeeze(caption, MIN_TEXT, width - 8)
        content += text(width / 2, height - 4.5, caption, MIN_TEXT, colour, squeeze=squeeze)
    else:
        content = icon(kind, colour, (width - size) / 2, (height - size) / 2, scale, rotate)
    return face(width, height, radius, palette, state, content)


def caption_colour(palette, state):
    if palette is GREY:
        return "#2b3038"
    return "#ffffff" if state != "highlighted" or palette is not DARK else "#e8fbff"


# Handset keys: resource numbers, size, radius, palette, icon, caption drawn on the face.
HANDSET_KEYS = [
    ((138, 139, 140), 84, 44, 14, GREEN, "handset", None, 24, 0),  # CALL
    ((150, 151, 152), 84, 44, 14, RED, "handset", None, 26, 135),  # CALL END
    ((1278, 1280, 1279), 52, 44, 14, DARK, "menu", None, 22, 0),  # MENU
    ((169, 170, 171), 28, 28, 14, RED, "power", None, 18, 0),  # POWER
    ((162, 220, 221), 28, 28, 14, DARK, "minimize", None, 18, 0),  # MINIMIZE
    ((1111, 1142, 1141), 24, 24, 12, DARK, "speaker", None, 16, 0),  # SPK
    ((1112, 1145, 1144), 24, 24, 12, DARK, "microphone", None, 16, 0),  # MIC
    ((1269, 1271, 1270), 72, 38, 10, DARK, "key", "PIN", 16, 0),  # PIN
    ((1272, 1274, 1273), 72, 38, 10, DARK, "book", "PHONE BOOK", 16, 0),  # PHONE BOOK
    ((1275, 1277, 1276), 72, 38, 10, DARK, "clock", "CALL LOG", 16, 0),  # CALL LOG
]

# The keys that take the shortcut row's places while a call is in progress, by name: four in
# the row's width (ui/handset_layout.cpp places them), each with the palette of its state.
IN_CALL_KEYS = [
    ("hold", "pause", "HOLD", "DARK"),
    ("resume", "play", "RESUME", "DARK"),
    ("transfer", "forward", "TRANSFER", "DARK"),
    ("conference", "people", "ADD CALL", "DARK"),
    ("drop", "person_off", "DROP", "DARK"),
    ("mute", "microphone", "MUTE", "DARK"),
    ("unmute", "microphone_off", "UNMUTE", "RED"),
]
IN_CALL_W, IN_CALL_H = 53, 38

# Dialog buttons (caption drawn by the program): numbers, size, radius, palette.
DIALOG_KEYS = [
    ((1160, 1162, 1161), 150, 38, 10, BLUE),  # audio: OK
    ((1163, 1165, 1164), 142, 38, 10, GREY),  # audio: Cancel
    ((1245, 1247, 1246), 110, 34, 10, GREEN),  # incoming call: Accept
    ((1248, 1250, 1249), 110, 34, 10, RED),  # incoming call: Reject
]
# Named faces for the account dialog's buttons.
NAMED_KEYS = [
    ("login", 116, 36, 10, BLUE),
    ("reset", 116, 36, 10, GREY),
    ("close", 116, 36, 10, GREY),
]
# Small close buttons in dialog corners.
CLOSE_KEYS = [(1180, 1182, 1181), (1251, 1252, 1253)]


# ---- backgrounds -----------------------------------------------------------------------


def handset_background():
    x, y, w, h, r = BODY
    defs = gradient("body", "#474d57", "#1b1e23")
    defs += gradient("rim", "#7d8694", "#2a2e35")
    defs += gradient("screen", "#1b4f7a", "#0b2139")
    body = f'<rect x="0" y="0" width="{HANDSET_W}" height="{HANDSET_H}" fill="{KEY}"/>\n'
    body += rect(x, y, w, h, r, "url(#body)", "url(#rim)", 2)
    body += rect(x + 5, y + 5, w - 10, h - 10, r - 5, "none", "#000000", 1,
                 ' stroke-opacity="0.35"')
    # Earpiece and brand.
    body += rect(HANDSET_W / 2 - 28, 16, 56, 6, 3, "#0e1013", "#5b626d", 0.8)
    body += text(HANDSET_W / 2, 39, "TALVO PHONE", MIN_TEXT, "#c9d0da", spacing=2.2)
    # Display bezel and glass.
    bx, by, bw, bh, br = BEZEL
    body += rect(bx, by, bw, bh, br, "#0b0c0f", "#5d6571", 1)
    sx, sy, sw, sh, sr = SCREEN
    body += rect(sx, sy, sw, sh, sr, "url(#screen)")
    body += (
        f'<path d="M{sx + sr} {sy} H{sx + sw - sr} Q{sx + sw} {sy} {sx + sw} {sy + sr} '
        f'V{sy + 40} Q{sx + sw / 2} {sy + 58} {sx} {sy + 46} V{sy + sr} Q{sx} {sy} {sx + sr} {sy} Z" '
        f'fill="#ffffff" fill-opacity="0.06"/>\n'
    )
    # Separator above the dial field, and a soft grille under the keypad.
    body += f'<path d="M32 167.5 H240" stroke="#ffffff" stroke-opacity="0.18"/>\n'
    for i in range(5):
        gx = HANDSET_W / 2 - 24 + i * 12
        body += f'<circle cx="{gx}" cy="586" r="1.6" fill="#0c0d10"/>\n'
    return svg(HANDSET_W, HANDSET_H, body, defs)


def panel_background(width, height, title=None):
    defs = gradient("panel", "#3a404a", "#1c1f24")
    defs += gradient("band", "#1b4f7a", "#0f3151")
    body = rect(0, 0, width, height, 0, "url(#panel)")
    body += rect(0.5, 0.5, width - 1, height - 1, 0, "none", "#5d6571", 1)
    if title:
        body += rect(0, 0, width, 40, 0, "url(#band)")
        body += f'<path d="M0 40.5 H{width}" stroke="#49d2ea" stroke-opacity="0.6"/>\n'
        body += icon("handset", "#49d2ea", 14, 9, 0.9)
        body += text(44, 26, title, 14, "#ffffff", anchor="start")
    return svg(width, height, body, defs)


def check_mark(colour):
    return svg(16, 16, icon("check", colour, 0, 0, 16 / 24))


def arrow_down(colour):
    body = f'<path d="M1 1.5 L6 6.5 L11 1.5" fill="none" stroke="{colour}" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>\n'
    return svg(12, 8, body)


def title_mark():
    # The handset mark at the left of every window's title bar.
    return svg(24, 24, icon("handset", "#49d2ea", 0, 0))


def clear_mark(colour):
    # The dial box's clear button: a cross in a ring.
    body = f'<circle cx="8" cy="8" r="7" fill="{colour}" fill-opacity="0.22"/>\n'
    body += (
        f'<path d="M5.2 5.2 L10.8 10.8 M10.8 5.2 L5.2 10.8" stroke="{colour}" '
        f'stroke-width="1.8" stroke-linecap="round"/>\n'
    )
    return svg(16, 16, body)


def app_icon():
    defs = gradient("app", "#2fc0dc", "#14609a")
    body = rect(2, 2, 60, 60, 14, "url(#app)")
    body += rect(2.5, 2.5, 59, 59, 13.5, "none", "#ffffff", 1, ' stroke-opacity="0.35"')
    body += icon("handset", "#ffffff", 12, 12, 1.7)
    return svg(64, 64, body, defs)


# ---- writing ---------------------------------------------------------------------------


def write(name, content, written):
    path = os.path.join(OUT, f"{name}.svg")
    with open(path, "w", encoding="utf-8") as f:
        f.write(content)
    written.append(name)


def main():
    os.makedirs(OUT, exist_ok=True)
    for old in os.listdir(OUT):
        if old.endswith(".svg"):
            os.remove(os.path.join(OUT, old))
    written = []
    for numbers, digit, letters in KEYPAD:
        for number, state in zip(numbers, STATES):
            write(str(number), keypad_face(state, digit, letters), written)
    for numbers, w, h, r, pal, kind, cap, size, rot in HANDSET_KEYS:
        for number, state in zip(numbers, STATES):
            colour = caption_colour(pal, state)
            write(str(number), icon_face(w, h, r, pal, state, kind, colour, size, cap, rot),
                  written)
    for name, kind, cap, palette in IN_CALL_KEYS:
        pal = RED if palette == "RED" else DARK
        for state in STATES:
            colour = caption_colour(pal, state)
            write(f"{name}-{state}",
                  icon_face(IN_CALL_W, IN_CALL_H, 10, pal, state, kind, colour, 16, cap), written)
    for numbers, w, h, r, pal in DIALOG_KEYS:
        for number, state in zip(numbers, STATES):
            write(str(number), face(w, h, r, pal, state, ""), written)
    for name, w, h, r, pal in NAMED_KEYS:
        for state in STATES:
            write(f"account-{name}-{state}", face(w, h, r, pal, state, ""), written)
    for numbers in CLOSE_KEYS:
        for number, state in zip(numbers, STATES):
            colour = "#ffffff" if state != "normal" else "#c9d1dc"
            pal = RED if state != "normal" else DARK
            write(str(number), icon_face(30, 26, 8, pal, state, "cross", colour, 16), written)
    write("137", handset_background(), written)
    write("1159", panel_background(440, 300, "Audio Setting"), written)
    write("check", check_mark("#ffffff"), written)
    write("128", app_icon(), written)
    write("arrow-down", arrow_down("#b9d4e6"), written)
    write("title-mark", title_mark(), written)
    write("clear", clear_mark("#dbe7f0"), written)
    print(f"make_skin: {len(written)} images in {OUT}", file=sys.stderr)


if __name__ == "__main__":
    main()
