/*
 * Paints the Do Not Disturb switch as a small rounded badge and keeps its tool tip and accessible
 * description in step with its checked state.
 */
#include "ui/dnd_switch.h"

#include <QPainter>

namespace talvo {

DndSwitch::DndSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setText(QStringLiteral("DND"));
    setAccessibleName(QStringLiteral("Do Not Disturb"));
    setObjectName(QStringLiteral("dnd"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // Tab focus only, so a mouse click does not move keyboard focus to it.
    setFocusPolicy(Qt::TabFocus);
    // Runs on every toggle and once below for the unchecked start, so the tip and description
    // always match the state.
    auto retip = [this](bool on) {
        setToolTip(on ? QStringLiteral("Do Not Disturb is on: incoming calls are refused. "
                                       "Click to let them ring.")
                      : QStringLiteral("Do Not Disturb: click to refuse incoming calls"));
        setAccessibleDescription(toolTip());
    };
    connect(this, &QAbstractButton::toggled, this, retip);
    retip(false);
}

QSize DndSwitch::sizeHint() const {
    return {40, 18};
}

void DndSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so that the one-pixel outline falls on whole pixels instead of
    // blurring across two.
    QRectF badge = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    bool on = isChecked();
    // When off, the outline and text brighten while the mouse is over the badge; WA_Hover makes Qt
    // repaint on entering and leaving.
    painter.setPen(on ? QColor(0xff9c9e) : QColor(255, 255, 255, underMouse() ? 170 : 90));
    painter.setBrush(on ? QColor(0xd8474b) : QColor(0, 0, 0, 60));
    painter.drawRoundedRect(badge, 4, 4);
    if (hasFocus()) {
        // The keyboard's place, in the ring every key of the phone shows.
        painter.setPen(QPen(QColor(0xff, 0xcf, 0x4a), 2.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(badge.adjusted(1, 1, -1, -1), 3, 3);
    }
    QFont font = painter.font();
    font.setPixelSize(11);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(on ? QColor(Qt::white) : QColor(255, 255, 255, underMouse() ? 220 : 150));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

}  // namespace talvo
