/*
 * Paints a button from named skin images chosen by state, at the screen's pixel ratio times an
 * optional scale. It adds a focus ring and, when asked, a bold caption. Its fixed size is taken
 * from the normal image whenever images are set.
 */
#include "ui/skinned_button.h"

#include <QEvent>
#include <QPainter>
#include <algorithm>

#include "ui/skin_images.h"

namespace talvo {

SkinnedButton::SkinnedButton(int controlId, const QString& caption, QWidget* parent)
    : QAbstractButton(parent) {
    setText(caption);
    setAccessibleName(caption);
    // Control id 1083 gives the object name "c1083".
    setObjectName(QStringLiteral("c%1").arg(controlId));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
}

void SkinnedButton::setImages(const QString& normal, const QString& pressed,
                              const QString& highlighted) {
    normal_ = normal;
    pressed_ = pressed;
    highlighted_ = highlighted;
    // The size is fixed from the normal image at this moment, which is why the scale must be set
    // first.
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
    // A 60 by 20 image at scale 1.5 gives 90 by 30; a missing image gives 40 by 24.
    return size.isEmpty() ? QSize(40, 24) : (QSizeF(size) * scale_).toSize();
}

QString SkinnedButton::imageForState() const {
    // Pressed wins over hover and focus.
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

void SkinnedButton::paintFocusRing(QPainter& painter) const {
    // Amber stands apart from every face (grey, blue, green, red) and from the cyan of the
    // pointer's highlight, so the keyboard's place is always seen.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(1.0);
    painter.setPen(QPen(QColor(0xff, 0xcf, 0x4a), 2.0));
    painter.setBrush(Qt::NoBrush);
    // A 24-pixel-high button gets radius 8, and the 1.5 inset keeps the 2-pixel pen inside the
    // widget. save and restore bring back the disabled half opacity for the caption.
    qreal radius = std::min(9.0, std::min(width(), height()) / 3.0);
    painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), radius, radius);
    painter.restore();
}

void SkinnedButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!isEnabled()) painter.setOpacity(0.5);
    // Asking for ratio × scale gives one image pixel per device pixel: ratio 2 and scale 1.5
    // request 3.
    painter.drawImage(QRectF(rect()),
                      SkinImages::image(imageForState(), devicePixelRatioF() * scale_));
    if (hasFocus()) paintFocusRing(painter);
    if (!captionDrawn_) return;
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(qRound(13 * scale_));
    painter.setFont(font);
    painter.setPen(captionColour_);
    QRect area = rect();
    // The caption moves down one pixel while the button is pressed.
    if (isDown()) area.translate(0, 1);
    painter.drawText(area, Qt::AlignCenter, text());
}

}  // namespace talvo
