/*
 * Frameless dialog base that paints either the shared gradient panel or a named skin image
 * stretched to its size. It routes Enter first to a focused button, then to the default button,
 * and only then to Qt's own handling. addButton gives subclasses a placed skinned button with its
 * caption painted.
 */
#include "ui/skin_dialog.h"

#include <QKeyEvent>
#include <QPainter>

#include "ui/skin_images.h"
#include "ui/skin_style.h"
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
    if (fill_ == Fill::Panel) {
        // One gradient over the whole surface: no tile, so no seams at any scale.
        paintSkinPanel(painter, rect());
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The image is rendered at the screen's pixel ratio and then scaled to the dialog; the smooth
    // transform keeps the stretch from looking blocky.
    painter.drawImage(rect(), SkinImages::image(background_, devicePixelRatioF()));
}

void SkinDialog::keyPressEvent(QKeyEvent* event) {
    bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // A focused button takes Enter for itself: the key presses what the ring shows.
    auto* focused = qobject_cast<QAbstractButton*>(focusWidget());
    // The window check keeps a focused button of some other window from being clicked here, and
    // Enter with Shift or Ctrl falls through to the default button.
    if (enter && focused && focused->isEnabled() && focused->window() == this &&
        event->modifiers() == Qt::NoModifier) {
        focused->click();
        return;
    }
    // default_ is a QPointer, so a button that has been deleted reads as null here.
    if (enter && default_ && default_->isVisible() && default_->isEnabled()) {
        default_->click();
        return;
    }
    QDialog::keyPressEvent(event);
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
