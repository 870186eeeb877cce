/*
 * Draws a custom title bar as a child laid over the top 40 pixels of another window. It removes
 * the window's frame, can push the window's content down, and watches the window through an event
 * filter. Show, resize, polish and title changes re-lay the mark, title and close button, and
 * widen the window when its title would be cut. attach returns an existing bar rather than adding
 * a second one.
 */
#include "ui/skin_title_bar.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QSizeGrip>

#include "ui/skin_images.h"
#include "ui/skinned_button.h"
#include "ui/window_drag.h"

namespace talvo {
namespace {

constexpr int kMarkSize = 22;
constexpr int kTitleX = 44;
constexpr int kCloseMargin = 7;

}  // namespace

SkinTitleBar::SkinTitleBar(QWidget& window, const Options& options)
    : QWidget(&window), window_(window) {
    setObjectName(QStringLiteral("titleBar"));
    setAccessibleName(QStringLiteral("Title bar"));
    title_ = new QLabel(window.windowTitle(), this);
    title_->setObjectName(QStringLiteral("windowTitle"));
    title_->setStyleSheet(QStringLiteral(
        "color: #ffffff; background: transparent; font-weight: bold; font-size: 14px;"));
    // Plain text, so a title containing markup is shown exactly as written.
    title_->setTextFormat(Qt::PlainText);
    close_ = new SkinnedButton(options.closeId, QStringLiteral("Close"), this);
    close_->setImages(QStringLiteral("1180"), QStringLiteral("1182"), QStringLiteral("1181"));
    close_->setToolTip(QStringLiteral("Close"));
    close_->setAccessibleDescription(QStringLiteral("Closes this window"));
    // The keyboard has Escape for it; Tab goes to the window's own controls.
    close_->setFocusPolicy(Qt::NoFocus);
    connect(close_, &QAbstractButton::clicked, &window, &QWidget::close);
    connect(&window, &QWidget::windowTitleChanged, title_, &QLabel::setText);
    if (options.resizable) {
        // The grip belongs to the window, not the bar, so it can sit in the window's lower-right
        // corner.
        grip_ = new QSizeGrip(&window);
        grip_->setAccessibleName(QStringLiteral("Resize"));
    }
    // Changing window flags on a visible widget hides it, which is why this must happen before the
    // window is shown.
    window.setWindowFlag(Qt::FramelessWindowHint, true);
    if (options.shifted) {
        QMargins margins = window.contentsMargins();
        // A window whose top contents margin is 0 gets 40, so its layout starts below the bar.
        margins.setTop(margins.top() + kHeight);
        window.setContentsMargins(margins);
    }
    window.installEventFilter(this);
    new WindowDrag(this);
    fit();
}

SkinTitleBar* SkinTitleBar::attach(QWidget& window, Options options) {
    // The options of a repeated call are ignored.
    if (SkinTitleBar* existing = of(window)) return existing;
    return new SkinTitleBar(window, options);
}

SkinTitleBar* SkinTitleBar::of(const QWidget& window) {
    return window.findChild<SkinTitleBar*>(QString(), Qt::FindDirectChildrenOnly);
}

int SkinTitleBar::neededWidth() const {
    QFont font = title_->font();
    font.setBold(true);
    font.setPixelSize(14);
    // For example, a 120-pixel title and a 24-pixel close button need 44 + 120 + 16 + 24 + 7 = 211
    // pixels; the font repeats the label's bold 14-pixel style so the measure matches what is
    // drawn.
    return kTitleX + QFontMetrics(font).horizontalAdvance(title_->text()) + 16 + close_->width() +
           kCloseMargin;
}

void SkinTitleBar::keepWide() {
    // A minimum of the window's own takes the place of its layout's: it covers both, so that
    // the title fits and the controls keep their size.
    int least = neededWidth();
    if (QLayout* layout = window_.layout())
        least = std::max(least, layout->totalMinimumSize().width());
    // The minimum only grows, and only when the maximum allows it: a window fixed at 250 that
    // needs 300 is left alone here.
    if (window_.minimumWidth() < least && window_.maximumWidth() >= least)
        window_.setMinimumWidth(least);
}

void SkinTitleBar::fit() {
    setGeometry(0, 0, window_.width(), kHeight);
    // The close button sits 7 pixels from the right edge, centred in the 40-pixel height. The
    // title spans from 44 to 8 pixels short of the button, and its width never goes below zero.
    close_->move(width() - close_->width() - kCloseMargin, (kHeight - close_->height()) / 2);
    title_->setGeometry(kTitleX, 0, std::max(0, close_->x() - kTitleX - 8), kHeight);
    if (grip_) {
        QSize size = grip_->sizeHint();
        grip_->setGeometry(window_.width() - size.width(), window_.height() - size.height(),
                           size.width(), size.height());
        grip_->raise();
    }
    // Raised last, so the bar stays above the window's other children, as the grip does before it.
    raise();
}

bool SkinTitleBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_) {
        switch (event->type()) {
            // Show also refreshes the minimum width before falling into the resize handling below.
            case QEvent::Show:
                keepWide();
                [[fallthrough]];
            case QEvent::Resize:
                // A window that sizes itself (a message box) may come out too narrow for its
                // title: it is widened.
                if (window_.width() < neededWidth() &&
                    window_.minimumWidth() == window_.maximumWidth())
                    window_.setFixedWidth(neededWidth());
                fit();
                break;
            case QEvent::WindowTitleChange:
            case QEvent::Polish:
                keepWide();
                break;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SkinTitleBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient band(0, 0, 0, height());
    band.setColorAt(0, QColor(0x1b4f7a));
    band.setColorAt(1, QColor(0x0f3151));
    painter.fillRect(rect(), band);
    painter.setPen(QColor(0x49, 0xd2, 0xea, 150));
    painter.drawLine(0, height() - 1, width(), height() - 1);
    QImage mark = SkinImages::image(QStringLiteral("title-mark"), devicePixelRatioF());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The 22-pixel mark sits 13 pixels in and (40 − 22) / 2 = 9 pixels from the top.
    painter.drawImage(QRectF(13, (height() - kMarkSize) / 2.0, kMarkSize, kMarkSize), mark);
}

}  // namespace talvo
