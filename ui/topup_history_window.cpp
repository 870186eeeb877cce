/*
 * Fills a five-column list from the engine's top-up log on each reload, colouring every row. The
 * constructor only builds the list and keys and does not read the log, so a caller must call
 * reload for rows to appear. OK and Cancel both just hide the window, which is then kept for
 * reuse. Each row first gets one of two dark backgrounds, chosen by its alternate flag, and light
 * text in every cell. The status cell is then recoloured according to the row's TopUpStatusLook.
 */
#include "ui/topup_history_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "engine/phone_engine.h"
#include "ui/message_box.h"
#include "ui/skin_title_bar.h"

namespace talvo {
namespace {

// The values run from 0 to 4 without gaps, so they index both the header labels and the widths
// array.
enum Column { kSerial, kTime, kNumber, kAmount, kStatus };

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

TopUpHistoryWindow::TopUpHistoryWindow(PhoneEngine& engine, QWidget* parent)
    : SkinDialog(parent), engine_(engine) {
    setWindowTitle(QStringLiteral("TopUp Sent History"));
    SkinTitleBar::attach(*this, {SkinTitleBar::kCloseId, true, true});
    list_ = new QTreeWidget(this);
    list_->setAccessibleName(QStringLiteral("Top-ups"));
    list_->setRootIsDecorated(false);
    list_->setHeaderLabels({QStringLiteral("Serial"), QStringLiteral("Time"),
                            QStringLiteral("Number"), QStringLiteral("TopUp Amount"),
                            QStringLiteral("TopUp Status")});
    // Widths in pixels, indexed by Column; for example, kAmount is 3, which gives 100.
    const int widths[] = {50, 150, 150, 100, 170};
    for (int column = kSerial; column <= kStatus; ++column)
        list_->header()->resizeSection(column, widths[column]);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* keys = new QHBoxLayout;
    keys->addStretch();
    keys->addWidget(ok);
    keys->addWidget(cancel);
    ok->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 14, 18, 16);
    layout->addWidget(list_);
    layout->addLayout(keys);
    // OK and Cancel do the same thing: no result is set, and the window is only hidden.
    connect(ok, &QPushButton::clicked, this, &QDialog::hide);
    connect(cancel, &QPushButton::clicked, this, &QDialog::hide);
    resize(660, 300);
}

void TopUpHistoryWindow::reload() {
    // Cleared first so a repeated reload does not add the same rows twice.
    list_->clear();
    // A log left by another user shows why it is empty.
    if (std::optional<std::string> problem = engine_.topUpLog().readProblem())
        MessageBoxes::show(this, QString::fromStdString(*problem), QStringLiteral("File Error"),
                           MessageIcon::Stop, false);
    for (const TopUpLogRow& row : engine_.topUpLog().listTopUps()) {
        auto* item = new QTreeWidgetItem(list_);
        // The serial is a number and is shown in decimal; the other cells are UTF-8 text from the
        // log entry.
        item->setText(kSerial, QString::number(row.serial));
        item->setText(kTime, fromUtf8(row.entry.time));
        item->setText(kNumber, fromUtf8(row.entry.number));
        item->setText(kAmount, fromUtf8(row.entry.amount));
        item->setText(kStatus, fromUtf8(row.status));
        // Alternate rows in two shades of the window's dark, with its light text.
        const QColor shade = row.alternate ? QColor(0x1c, 0x20, 0x26) : QColor(0x23, 0x28, 0x30);
        // Every cell is coloured before the switch so that the switch changes only the status
        // cell.
        for (int column = kSerial; column <= kStatus; ++column) {
            item->setBackground(column, shade);
            item->setForeground(column, QColor(0xe8, 0xed, 0xf2));
        }
        // Red, Green and Blue replace the status text colour. YellowBackground replaces only the
        // background and keeps the light text. None leaves the row's own colours.
        switch (row.look) {
            case TopUpStatusLook::Red:
                item->setForeground(kStatus, QColor(0xFF, 0x64, 0x64));
                break;
            case TopUpStatusLook::Green:
                item->setForeground(kStatus, QColor(0x20, 0xB0, 0x40));
                break;
            case TopUpStatusLook::Blue:
                item->setForeground(kStatus, QColor(0x6A, 0x9B, 0xFF));
                break;
            case TopUpStatusLook::YellowBackground:
                // Still the yellow of its kind, dark enough for the light text to read.
                item->setBackground(kStatus, QColor(0x7a, 0x66, 0x10));
                break;
            case TopUpStatusLook::None:
                break;
        }
    }
}

}  // namespace talvo
