#include "tests/desktop/x_desktop.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <cstdlib>

#include "tests/ui/support/ui_app.h"

// Last: Xlib's macros (None, Bool, Status...) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace talvo::test {
namespace {

Display* x(void* display) {
    return static_cast<Display*>(display);
}

// Logical coordinates on the screen to the server's pixels.
QPoint toNative(const QWidget& widget, QPoint logical) {
    qreal ratio = widget.devicePixelRatioF();
    return QPoint(qRound(logical.x() * ratio), qRound(logical.y() * ratio));
}

}  // namespace

XDesktop::XDesktop() : display_(XOpenDisplay(nullptr)) {}

XDesktop::~XDesktop() {
    if (display_) XCloseDisplay(x(display_));
}

void XDesktop::click(const QWidget& widget) {
    if (!display_) return;
    QPoint at = toNative(widget, widget.mapToGlobal(widget.rect().center()));
    XTestFakeMotionEvent(x(display_), -1, at.x(), at.y(), 0);
    XSync(x(display_), False);
    waitUntil([] { return false; }, std::chrono::milliseconds(60));
    XTestFakeButtonEvent(x(display_), 1, True, 0);
    XSync(x(display_), False);
    waitUntil([] { return false; }, std::chrono::milliseconds(40));
    XTestFakeButtonEvent(x(display_), 1, False, 0);
    XSync(x(display_), False);
    waitUntil([] { return false; }, std::chrono::milliseconds(60));
}

QPoint XDesktop::pointer() const {
    if (!display_) return {};
    Window root, child;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned int mask = 0;
    XQueryPointer(x(display_), DefaultRootWindow(x(display_)), &root, &child, &rootX, &rootY, &winX,
                  &winY, &mask);
    return {rootX, rootY};
}

void XDesktop::setDesktopColour(QColor colour) {
    if (!display_) return;
    Display* d = x(display_);
    Window root = DefaultRootWindow(d);
    XSetWindowBackground(d, root,
                         (static_cast<unsigned long>(colour.red()) << 16) |
                             (static_cast<unsigned long>(colour.green()) << 8) |
                             static_cast<unsigned long>(colour.blue()));
    XClearWindow(d, root);
    XSync(d, False);
}

QImage XDesktop::screen() {
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

QColor XDesktop::screenColourAt(const QWidget& widget, QPoint at) {
    QImage whole = screen();
    return whole.pixelColor(toNative(widget, widget.mapToGlobal(at)));
}

void XDesktop::saveShot(const QWidget& window, const QString& name, int margin) {
    const char* dir = std::getenv("TALVO_SCREENSHOT_DIR");
    if (!dir || !*dir) return;
    QImage whole = screen();
    QRect frame = window.frameGeometry().adjusted(-margin, -margin, margin, margin);
    QPoint topLeft = toNative(window, frame.topLeft());
    QPoint size = toNative(window, QPoint(frame.width(), frame.height()));
    whole.copy(QRect(topLeft, QSize(size.x(), size.y())))
        .save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name);
}

bool sameColour(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace talvo::test
