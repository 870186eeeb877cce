/*
 * Draws a rounded strip whose text slides left on a timer and wraps round once it has fully left
 * and a gap has passed. The timer runs only while there is text, the widget is visible and its
 * window is not minimised. Show, hide and the window's state changes (seen through an event filter
 * on the top-level window) each re-check that. setBannerText switches to fixed colours and a
 * scaled bold font, and restarts the text at the right edge.
 */
#include "ui/scrolling_banner.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace talvo {
namespace {

// Two pixels every 60 ms: the pace of one pixel every 30 ms at half the wake-ups.
constexpr int kStepMs = 60;
constexpr int kStepPixels = 2;
constexpr int kGap = 40;  // blank run between the end of the text and its next start

}  // namespace

ScrollingBanner::ScrollingBanner(QWidget* parent)
    : QWidget(parent),
      font_(QStringLiteral("calibri")),
      textColour_(Qt::white),
      background_(Qt::transparent) {
    font_.setPointSize(11);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timer_.setInterval(kStepMs);
    connect(&timer_, &QTimer::timeout, this, &ScrollingBanner::step);
}

void ScrollingBanner::setBannerText(const QString& text) {
    text_ = text;
    font_ = QFont(QStringLiteral("Arial"));
    font_.setBold(true);
    font_.setPixelSize(qRound(18 * scale_));
    textColour_ = QColor(0, 0, 128);
    background_ = QColor(192, 192, 192);
    // Measured after the font changes, because step's wrap and paint's rectangle both use it.
    advance_ = QFontMetrics(font_).horizontalAdvance(text_);
    offset_ = 0;
    keepTime();
    update();
}

void ScrollingBanner::showEvent(QShowEvent*) {
    // Removing first means a repeated show still leaves one filter installed.
    window()->removeEventFilter(this);
    window()->installEventFilter(this);
    keepTime();
}

void ScrollingBanner::hideEvent(QHideEvent*) {
    keepTime();
}

bool ScrollingBanner::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window() && event->type() == QEvent::WindowStateChange) keepTime();
    // Returning false lets the window handle the event as usual.
    return false;
}

void ScrollingBanner::keepTime() {
    bool seen = !text_.isEmpty() && isVisible() && !window()->isMinimized();
    if (!seen)
        timer_.stop();
    else if (!timer_.isActive())
        timer_.start();
}

void ScrollingBanner::step() {
    // With width 200, text 300 and gap 40, the offset wraps at 540: 270 steps, about 16 s, before
    // the text enters again from the right.
    offset_ = (offset_ + kStepPixels) % (width() + advance_ + kGap);
    update();
}

void ScrollingBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath strip;
    strip.addRoundedRect(QRectF(rect()), 4, 4);
    painter.fillPath(strip, background_);
    if (text_.isEmpty()) return;
    painter.setClipPath(strip);
    painter.setFont(font_);
    painter.setPen(textColour_);
    // At offset 0 the text's left edge sits on the right border.
    painter.drawText(QRect(width() - offset_, 0, advance_ + 1, height()),
                     Qt::AlignVCenter | Qt::AlignLeft, text_);
}

}  // namespace talvo
