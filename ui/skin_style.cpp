#include "ui/skin_style.h"

namespace talvo {

QString skinStyleSheet() {
    return QStringLiteral(R"(
QLabel { color: #dfe5ec; background: transparent; }
QLabel#title { color: #ffffff; font-weight: bold; font-size: 15px; }
QLineEdit, QComboBox {
    color: #ffffff; background: #14171c; border: 1px solid #4d5562; border-radius: 6px;
    padding: 4px 8px; selection-background-color: #2aa9c8; min-height: 20px;
}
QLineEdit:focus, QComboBox:focus { border: 1px solid #49d2ea; }
QComboBox::drop-down { border: none; width: 22px; }
QComboBox::down-arrow { image: url(:/skin/arrow-down.svg); width: 12px; height: 8px; }
QComboBox QAbstractItemView {
    color: #ffffff; background: #1c2026; border: 1px solid #4d5562;
    selection-background-color: #2aa9c8;
}
QCheckBox { color: #dfe5ec; spacing: 8px; }
QCheckBox::indicator {
    width: 16px; height: 16px; border: 1px solid #4d5562; border-radius: 4px; background: #14171c;
}
QCheckBox::indicator:checked { background: #2aa9c8; border: 1px solid #49d2ea; }
)");
}

}  // namespace talvo
