/*
 * Drives the X server through one Xlib connection opened at construction: pointer motion, button
 * presses and key presses go as XTest fake events, so they reach whatever window the server has at
 * that spot on the screen. Points inside a widget are given in logical coordinates and pass
 * through mapToGlobal and then toNative to become server pixels before a press. Each injection is
 * followed by XSync and a fixed pause before the next step. Screen pictures come from grabbing the
 * whole primary screen, so they do not need the connection. Each method that uses the connection
 * does nothing when it failed to open.
 */
#include "tests/desktop/x_desktop.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <cstdlib>

#include "tests/ui/support/ui_app.h"

// Last: Xlib's macros (None, Bool, Status...) would clash with the headers above.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace talvo::test {
namespace {

// The header keeps the connection as void*, so no Xlib type appears there; this turns it back into
// a Display*.
Display* x(void* display) {
    return static_cast<Display*>(display);
}

// Logical coordinates on the screen to the server's pixels.
QPoint toNative(const QWidget& widget, QPoint logical) {
    // The widget's own ratio scales both axes, rounded: at ratio 2, (40, 41) becomes (80, 82); at
    // ratio 1.5, 41 gives 61.5, which rounds to 62.
    qreal ratio = widget.devicePixelRatioF();
    return QPoint(qRound(logical.x() * ratio), qRound(logical.y() * ratio));
}

}  // namespace

// XOpenDisplay(nullptr) connects to the display named by DISPLAY and returns null when it cannot,
// which open() then reports.
XDesktop::XDesktop() : display_(XOpenDisplay(nullptr)) {}

XDesktop::~XDesktop() {
    if (display_) XCloseDisplay(x(display_));
}

void XDesktop::click(const QWidget& widget) {
    clickAt(widget, widget.rect().center());
}

// mapToGlobal gives logical screen coordinates, which are only then scaled into server pixels.
void XDesktop::clickAt(const QWidget& widget, QPoint local, bool withControl) {
    pressAt(toNative(widget, widget.mapToGlobal(local)), withControl);
}

// With `ratio` 2, the logical point (100, 7) is pressed at server pixel (200, 14).
void XDesktop::clickOnScreen(QPoint at, qreal ratio) {
    pressAt(QPoint(qRound(at.x() * ratio), qRound(at.y() * ratio)), false);
}

void XDesktop::key(const char* name) {
    if (!display_) return;
    Display* d = x(display_);
    // An unknown name gives NoSymbol, and a symbol with no key on the keymap gives keycode 0;
    // either way no event is sent.
    KeyCode code = XKeysymToKeycode(d, XStringToKeysym(name));
    if (code == 0) return;
    XTestFakeKeyEvent(d, code, True, 0);
    XTestFakeKeyEvent(d, code, False, 0);
    XSync(d, False);
    // A pause of 60 ms, since the predicate never holds, so the program has time to receive the
    // key before the caller goes on.
    waitUntil([] { return false; }, std::chrono::milliseconds(60));
}

void XDesktop::pressAt(QPoint at, bool withControl) {
    if (!display_) return;
    Display* d = x(display_);
    KeyCode control = XKeysymToKeycode(d, XK_Control_L);
    // Screen -1 moves the pointer on the screen it is already on. The move is synced and followed
    // by a pause before the press, so the press lands at the new position.
    XTestFakeMotionEvent(d, -1, at.x(), at.y(), 0);
    XSync(d, False);
    waitUntil([] { return false; }, std::chrono::milliseconds(60));
    // Control goes down before the button and comes up after it, so both button events carry the
    // Control modifier.
    if (withControl) XTestFakeKeyEvent(d, control, True, 0);
    XTestFakeButtonEvent(d, 1, True, 0);
    XSync(d, False);
    // The button stays down 40 ms between press and release.
    waitUntil([] { return false; }, std::chrono::milliseconds(40));
    XTestFakeButtonEvent(d, 1, False, 0);
    if (withControl) XTestFakeKeyEvent(d, control, False, 0);
    XSync(d, False);
    waitUntil([] { return false; }, std::chrono::milliseconds(60));
}

void XDesktop::type(const QString& text) {
    if (!display_) return;
    Display* d = x(display_);
    KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
    for (QChar c : text) {
        // Latin-1 characters have the keysym of their own code.
        KeySym sym = static_cast<KeySym>(c.unicode());
        KeyCode code = XKeysymToKeycode(d, sym);
        // Characters with no key on the keymap are skipped without notice.
        if (code == 0) continue;
        // The symbol at group 0, level 0 is what the key gives without Shift; when it differs from
        // the wanted one, Shift is held: 'A' shares its key with 'a', whose level-0 symbol is 'a',
        // so 'A' is typed with Shift.
        bool shifted = XkbKeycodeToKeysym(d, code, 0, 0) != sym;
        if (shifted) XTestFakeKeyEvent(d, shift, True, 0);
        XTestFakeKeyEvent(d, code, True, 0);
        XTestFakeKeyEvent(d, code, False, 0);
        if (shifted) XTestFakeKeyEvent(d, shift, False, 0);
        XSync(d, False);
        // A pause of 15 ms after each character keeps the keys in order at the program.
        waitUntil([] { return false; }, std::chrono::milliseconds(15));
    }
}

QPoint XDesktop::pointer() const {
    if (!display_) return {};
    Window root, child;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned int mask = 0;
    // Gives the pointer's position relative to the root window; without a connection the result is
    // (0, 0).
    XQueryPointer(x(display_), DefaultRootWindow(x(display_)), &root, &child, &rootX, &rootY, &winX,
                  &winY, &mask);
    return {rootX, rootY};
}

void XDesktop::setDesktopColour(QColor colour) {
    if (!display_) return;
    Display* d = x(display_);
    Window root = DefaultRootWindow(d);
    // The background is given as a pixel value 0xRRGGBB: the colour (0xd6, 0xdc, 0xe4) becomes
    // 0xd6dce4.
    XSetWindowBackground(d, root,
                         (static_cast<unsigned long>(colour.red()) << 16) |
                             (static_cast<unsigned long>(colour.green()) << 8) |
                             static_cast<unsigned long>(colour.blue()));
    // Clearing repaints the root with its new background, and the sync makes that reach the server
    // before returning.
    XClearWindow(d, root);
    XSync(d, False);
}

QImage XDesktop::screen() {
    // Grabbing window 0 takes the whole screen, in device pixels.
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

QColor XDesktop::screenColourAt(const QWidget& widget, QPoint at) {
    QImage whole = screen();
    return whole.pixelColor(toNative(widget, widget.mapToGlobal(at)));
}

QImage XDesktop::screenArea(QRect area, qreal ratio) {
    // Origin and size are scaled separately: the area (10, 10, 30, 20) at ratio 1.5 becomes (15,
    // 15, 45, 30).
    QRect native(QPoint(qRound(area.x() * ratio), qRound(area.y() * ratio)),
                 QSize(qRound(area.width() * ratio), qRound(area.height() * ratio)));
    return screen().copy(native);
}

void XDesktop::saveShot(const QWidget& window, const QString& name, int margin) {
    const char* dir = std::getenv("TALVO_SCREENSHOT_DIR");
    // Without the variable, or with it empty, nothing is grabbed or saved.
    if (!dir || !*dir) return;
    QImage whole = screen();
    // The frame geometry includes the window manager's frame; a margin of 10 around a 300 × 500
    // frame gives 320 × 520.
    QRect frame = window.frameGeometry().adjusted(-margin, -margin, margin, margin);
    QPoint topLeft = toNative(window, frame.topLeft());
    // The size is scaled through toNative as if it were a point, with the window's ratio.
    QPoint size = toNative(window, QPoint(frame.width(), frame.height()));
    whole.copy(QRect(topLeft, QSize(size.x(), size.y())))
        .save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name);
}

// Each channel must be within `tolerance`, alpha not compared: with 6, (100, 100, 100) matches
// (106, 94, 100) but not (107, 100, 100).
bool sameColour(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace talvo::test
