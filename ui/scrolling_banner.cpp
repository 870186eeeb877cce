#include "ui/scrolling_banner.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace talvo {
namespace {

constexpr int kStepMs = 30;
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
    advance_ = QFontMetrics(font_).horizontalAdvance(text_);
    offset_ = 0;
    if (isVisible()) timer_.start();
    update();
}

void ScrollingBanner::showEvent(QShowEvent*) {
    if (!text_.isEmpty()) timer_.start();
}

void ScrollingBanner::hideEvent(QHideEvent*) {
    timer_.stop();
}

void ScrollingBanner::step() {
    offset_ = (offset_ + 1) % (width() + advance_ + kGap);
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
    painter.drawText(QRect(width() - offset_, 0, advance_ + 1, height()),
                     Qt::AlignVCenter | Qt::AlignLeft, text_);
}

}  // namespace talvo
