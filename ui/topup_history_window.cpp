#include "ui/topup_history_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "engine/phone_engine.h"
#include "ui/message_box.h"

namespace talvo {
namespace {

enum Column { kSerial, kTime, kNumber, kAmount, kStatus };

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

TopUpHistoryWindow::TopUpHistoryWindow(PhoneEngine& engine, QWidget* parent)
    : QDialog(parent), engine_(engine) {
    setWindowTitle(QStringLiteral("TopUp Sent History"));
    list_ = new QTreeWidget(this);
    list_->setRootIsDecorated(false);
    list_->setHeaderLabels({QStringLiteral("Serial"), QStringLiteral("Time"),
                            QStringLiteral("Number"), QStringLiteral("TopUp Amount"),
                            QStringLiteral("TopUp Status")});
    const int widths[] = {50, 150, 150, 100, 170};
    for (int column = kSerial; column <= kStatus; ++column)
        list_->header()->resizeSection(column, widths[column]);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* keys = new QHBoxLayout;
    keys->addStretch();
    keys->addWidget(ok);
    keys->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addLayout(keys);
    connect(ok, &QPushButton::clicked, this, &QDialog::hide);
    connect(cancel, &QPushButton::clicked, this, &QDialog::hide);
    resize(660, 300);
}

void TopUpHistoryWindow::reload() {
    list_->clear();
    // A log left by another user shows why it is empty.
    if (std::optional<std::string> problem = engine_.topUpLog().readProblem())
        MessageBoxes::show(this, QString::fromStdString(*problem), QStringLiteral("File Error"),
                           MessageIcon::Stop, false);
    for (const TopUpLogRow& row : engine_.topUpLog().listTopUps()) {
        auto* item = new QTreeWidgetItem(list_);
        item->setText(kSerial, QString::number(row.serial));
        item->setText(kTime, fromUtf8(row.entry.time));
        item->setText(kNumber, fromUtf8(row.entry.number));
        item->setText(kAmount, fromUtf8(row.entry.amount));
        item->setText(kStatus, fromUtf8(row.status));
        const QColor pale = row.alternate ? QColor(0xEE, 0xF4, 0xFB) : QColor(0xFB, 0xFB, 0xF0);
        // Dark text on the pale rows: the window's own text colour is light.
        for (int column = kSerial; column <= kStatus; ++column) {
            item->setBackground(column, pale);
            item->setForeground(column, QColor(0x20, 0x24, 0x2A));
        }
        switch (row.look) {
            case TopUpStatusLook::Red:
                item->setForeground(kStatus, QColor(0xE0, 0x30, 0x30));
                break;
            case TopUpStatusLook::Green:
                item->setForeground(kStatus, QColor(0x20, 0xB0, 0x40));
                break;
            case TopUpStatusLook::Blue:
                item->setForeground(kStatus, QColor(0x20, 0x50, 0xE0));
                break;
            case TopUpStatusLook::YellowBackground:
                item->setBackground(kStatus, QColor(0xFF, 0xF0, 0x60));
                break;
            case TopUpStatusLook::None:
                break;
        }
    }
}

}  // namespace talvo
