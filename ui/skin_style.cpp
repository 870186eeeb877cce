/*
 * Builds the application-wide dark look: a palette of fixed colours, a style sheet for standard
 * controls, and a painter helper for the gradient panel behind skinned dialogs. applySkinLook
 * installs the Fusion style, the palette and the sheet on the application, in that order.
 * paintSkinPanel is called from paint events with any rectangle.
 */
#include "ui/skin_style.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPalette>
#include <QStyleFactory>

namespace talvo {
namespace {

// These are plain RGB values; a QColor built from a QRgb treats them as opaque, so no alpha byte
// is needed.
constexpr QRgb kPanelTop = 0x2d323a;
constexpr QRgb kPanelBottom = 0x1d2025;
constexpr QRgb kRim = 0x5d6571;
constexpr QRgb kText = 0xe8edf2;
constexpr QRgb kAccent = 0x2aa9c8;

QPalette skinPalette() {
    QPalette p;
    const QColor window(0x262a31), base(0x14171c), text(kText), dim(0x8a93a0);
    // Setting a colour without naming a group sets it for the active, inactive and disabled groups
    // alike.
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(0x1c2026));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0x3a404a));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, QColor(kAccent));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(0x12314f));
    p.setColor(QPalette::ToolTipText, Qt::white);
    p.setColor(QPalette::PlaceholderText, dim);
    p.setColor(QPalette::Link, QColor(0x49d2ea));
    // This loop must come after the settings above: they write every group, so if they ran later
    // they would overwrite the dimmed disabled text.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, dim);
    return p;
}

}  // namespace

QString skinStyleSheet() {
    // The hex colours repeat palette and panel values as literals (#2aa9c8 is the accent, #e8edf2
    // the text, #262a31 the window, #5d6571 the rim), so a change must be made in both places. The
    // :/skin/ images come from the same resources the skin images use. The amber focus rules match
    // the skinned buttons' focus ring.
    return QStringLiteral(R"(
QDialog, QMessageBox { background: #262a31; }
QLabel { color: #e8edf2; background: transparent; font-size: 13px; }
QLabel#title { color: #ffffff; font-weight: bold; font-size: 15px; }
QLineEdit, QComboBox {
    color: #ffffff; background: #14171c; border: 1px solid #4d5562; border-radius: 6px;
    padding: 4px 8px; selection-background-color: #2aa9c8; min-height: 20px; font-size: 13px;
}
QLineEdit:focus, QComboBox:focus { border: 1px solid #49d2ea; }
QComboBox::drop-down { border: none; width: 22px; }
QComboBox::down-arrow { image: url(:/skin/arrow-down.svg); width: 12px; height: 8px; }
QComboBox QAbstractItemView {
    color: #ffffff; background: #1c2026; border: 1px solid #4d5562;
    selection-background-color: #2aa9c8;
}
QCheckBox { color: #e8edf2; spacing: 8px; font-size: 13px; }
QCheckBox::indicator {
    width: 16px; height: 16px; border: 1px solid #6b7380; border-radius: 4px; background: #14171c;
}
QCheckBox::indicator:hover { border: 1px solid #49d2ea; }
QCheckBox::indicator:checked {
    background: #2aa9c8; border: 1px solid #49d2ea; image: url(:/skin/check.svg);
}
QPushButton {
    color: #ffffff; font-size: 13px; font-weight: bold; padding: 6px 18px; min-width: 64px;
    border: 1px solid #15171b; border-radius: 8px;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #535a66, stop:1 #30343b);
}
QPushButton:hover { border: 1px solid #49d2ea; }
QPushButton:pressed { background: #24272d; }
QPushButton:default {
    border: 1px solid #0d355a;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #4aa8e8, stop:1 #1d66a8);
}
QPushButton:default:hover { border: 1px solid #d5eeff; }
QPushButton:disabled { color: #8a93a0; }
QPushButton:focus { border: 2px solid #ffcf4a; }
QCheckBox:focus { color: #ffcf4a; }
QSlider:focus { border: 1px solid #ffcf4a; border-radius: 4px; }
QTabBar::tab:focus { color: #ffcf4a; }
QMessageBox { border: 1px solid #5d6571; }
QDialogButtonBox { dialogbuttonbox-buttons-have-icons: 0; }
QMenu {
    background: #23272e; border: 1px solid #5d6571; padding: 5px 0; color: #e8edf2;
    font-size: 13px;
}
QMenu::item { padding: 6px 28px 6px 28px; background: transparent; }
QMenu::item:selected { background: #2aa9c8; color: #ffffff; }
QMenu::item:disabled { color: #7d8694; }
QMenu::separator { height: 1px; background: #3c424c; margin: 3px 10px; }
QMenu::indicator { width: 14px; height: 14px; left: 8px; }
QMenu::indicator:checked { image: url(:/skin/check.svg); }
QToolTip {
    color: #ffffff; background: #12314f; border: 1px solid #3f6f96; padding: 3px 6px;
    font-size: 13px;
}
/* The tray icon's notification keeps Qt's light balloon: dark text on it. */
QBalloonTip QLabel { color: #1d2025; }
QBalloonTip QPushButton {
    background: transparent; border: none; padding: 0; min-width: 0; border-radius: 2px;
}
QBalloonTip QPushButton:hover { background: #e6e2c0; }
)");
}

void applySkinLook(QApplication& app) {
    // Fusion draws every control from the palette, so nothing is left in a platform's light
    // colours; the style sheet shapes the rest.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);
    // The palette is set after the style because switching styles resets the application palette.
    // If Fusion could not be created, the platform's style stays.
    app.setPalette(skinPalette());
    app.setStyleSheet(skinStyleSheet());
}

void paintSkinPanel(QPainter& painter, const QRect& area) {
    QLinearGradient fill(area.topLeft(), area.bottomLeft());
    fill.setColorAt(0, QColor(kPanelTop));
    fill.setColorAt(1, QColor(kPanelBottom));
    painter.fillRect(area, fill);
    painter.setPen(QColor(kRim));
    // A one-pixel pen rectangle covers one pixel more than its size on each axis, so shrinking by
    // one keeps a 300 by 200 rim within pixels 0–299 and 0–199. The painter keeps the rim pen
    // afterwards.
    painter.drawRect(area.adjusted(0, 0, -1, -1));
}

}  // namespace talvo
