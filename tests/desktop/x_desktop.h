#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QString>

class QWidget;

namespace talvo::test {

// The X server as a person meets it: the pointer it moves and the pixels it shows. Clicks go
// through the server (XTest), so they land where the server's window shapes send them, and
// pictures come from the root window, so they show what the screen shows.
class XDesktop {
  public:
    XDesktop();
    ~XDesktop();
    XDesktop(const XDesktop&) = delete;
    XDesktop& operator=(const XDesktop&) = delete;

    bool open() const { return display_ != nullptr; }

    // Moves the pointer to the middle of `widget` and presses and releases the left button.
    void click(const QWidget& widget);
    // The same at `at` (logical coordinates inside `widget`), with Control held if asked.
    void clickAt(const QWidget& widget, QPoint at, bool withControl = false);
    // The same at `at` on the screen (logical coordinates, `ratio` device pixels each): for
    // what is no widget of this program, such as its icon in the notification area.
    void clickOnScreen(QPoint at, qreal ratio);
    // Presses and releases one key by its X key symbol name ("Return", "Escape", "Tab").
    void key(const char* name);
    // Presses and releases the keys that type `text` (printable ASCII) into the focus window.
    void type(const QString& text);
    // Where the pointer is on the screen, in the server's pixels.
    QPoint pointer() const;
    // Paints the root window (the desktop behind every window) in `colour`.
    void setDesktopColour(QColor colour);
    // The whole screen, in the server's pixels.
    static QImage screen();
    // The screen's colour at `at` (logical coordinates inside `widget`).
    static QColor screenColourAt(const QWidget& widget, QPoint at);
    // The part of the screen at `area` (logical coordinates, `ratio` device pixels each).
    static QImage screenArea(QRect area, qreal ratio);
    // Saves the part of the screen under `widget`'s window (a margin around it) to
    // $TALVO_SCREENSHOT_DIR/`name`, when that is set.
    static void saveShot(const QWidget& window, const QString& name, int margin = 0);

  private:
    void pressAt(QPoint native, bool withControl);

    void* display_ = nullptr;
};

// Whether two colours are the same but for rounding.
bool sameColour(QColor a, QColor b, int tolerance = 6);

}  // namespace talvo::test
