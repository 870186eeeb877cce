#include "ui/skinned_button.h"

#include <QEvent>
#include <QPainter>

#include "ui/skin_images.h"

namespace talvo {

SkinnedButton::SkinnedButton(int controlId, const QString& caption, QWidget* parent)
    : QAbstractButton(parent) {
    setText(caption);
    setAccessibleName(caption);
    setObjectName(QStringLiteral("c%1").arg(controlId));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
}

void SkinnedButton::setImages(const QString& normal, const QString& pressed,
                              const QString& highlighted) {
    normal_ = normal;
    pressed_ = pressed;
    highlighted_ = highlighted;
    setFixedSize(sizeHint());
    update();
}

void SkinnedButton::setImages(int normal, int pressed, int highlighted) {
    setImages(QString::number(normal), QString::number(pressed), QString::number(highlighted));
}

void SkinnedButton::setCaptionDrawn(bool drawn, const QColor& colour) {
    captionDrawn_ = drawn;
    captionColour_ = colour;
    update();
}

QSize SkinnedButton::sizeHint() const {
    QSize size = SkinImages::size(normal_);
    return size.isEmpty() ? QSize(40, 24) : (QSizeF(size) * scale_).toSize();
}

QString SkinnedButton::imageForState() const {
    if (isDown()) return pressed_;
    if (underMouse() || hasFocus()) return highlighted_;
    return normal_;
}

// WA_Hover alone repaints on hover only while enabled: a disabled QAbstractButton swallows
// hover events before QWidget::event sees them.
bool SkinnedButton::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::HoverEnter:
        case QEvent::HoverLeave:
            update();
            break;
        default:
            break;
    }
    return QAbstractButton::event(event);
}

void SkinnedButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!isEnabled()) painter.setOpacity(0.5);
    painter.drawImage(QRectF(rect()),
                      SkinImages::image(imageForState(), devicePixelRatioF() * scale_));
    if (!captionDrawn_) return;
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(qRound(13 * scale_));
    painter.setFont(font);
    painter.setPen(captionColour_);
    QRect area = rect();
    if (isDown()) area.translate(0, 1);
    painter.drawText(area, Qt::AlignCenter, text());
}

}  // namespace talvo
