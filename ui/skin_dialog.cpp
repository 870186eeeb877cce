#include "ui/skin_dialog.h"

#include <QPainter>
#include <QPixmap>

#include "ui/skin_images.h"
#include "ui/skinned_button.h"
#include "ui/window_drag.h"

namespace talvo {

SkinDialog::SkinDialog(const QString& background, Fill fill, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), background_(background), fill_(fill) {
    setWindowIcon(SkinImages::appIcon());
    new WindowDrag(this);
}

void SkinDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QImage image = SkinImages::image(background_, devicePixelRatioF());
    if (fill_ == Fill::Tile) {
        painter.drawTiledPixmap(rect(), QPixmap::fromImage(image));
    } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect(), image);
    }
}

SkinnedButton* SkinDialog::addButton(int controlId, const QString& caption, const QString& normal,
                                     const QString& pressed, const QString& highlighted, int x,
                                     int y, const QColor& captionColour) {
    auto* button = new SkinnedButton(controlId, caption, this);
    button->setImages(normal, pressed, highlighted);
    button->setCaptionDrawn(true, captionColour);
    button->move(x, y);
    return button;
}

}  // namespace talvo
