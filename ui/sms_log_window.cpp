/*
 * Builds the "SMS Log" dialog: a four-column list filled from the engine's SMS log, with Call,
 * Forward and Close keys. The constructor lays out and wires the widgets, then calls reload once,
 * so the list is already filled when the window is first shown; later calls to reload refresh it.
 * Call and Forward each insist on exactly one selected row and hand that row's Destination or
 * Message text to the matching callback in Links; an empty callback makes the key do nothing once
 * the check passes. The window deletes itself when closed.
 */
#include "ui/sms_log_window.h"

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

// The values index the header labels set in the constructor, so their order must match the order
// of those labels.
enum Column { kTime, kDestination, kMessage, kStatus };

QString fromUtf8(const std::string& text) {
    // Passing the size converts the whole std::string, embedded zero bytes included, instead of
    // stopping at the first one.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

SmsLogWindow::SmsLogWindow(PhoneEngine& engine, Links links, QWidget* parent)
    : SkinDialog(parent), engine_(engine), links_(std::move(links)) {
    setWindowTitle(QStringLiteral("SMS Log"));
    SkinTitleBar::attach(*this, {SkinTitleBar::kCloseId, true, true});
    // The dialog object is destroyed on close, so a pointer kept to it must not be used after
    // that.
    setAttribute(Qt::WA_DeleteOnClose);
    list_ = new QTreeWidget(this);
    list_->setAccessibleName(QStringLiteral("Sent messages"));
    list_->setRootIsDecorated(false);
    // Several rows can be selected at once, which is why callSelected and forwardSelected both
    // reject any count other than one.
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setHeaderLabels({QStringLiteral("Time"), QStringLiteral("Destination"),
                            QStringLiteral("Message"), QStringLiteral("Sent Status")});
    list_->header()->resizeSection(kTime, 130);
    // Room for an international number of 15 digits with its "+".
    list_->header()->resizeSection(kDestination, 130);
    list_->header()->resizeSection(kMessage, 170);
    call_ = new QPushButton(QStringLiteral("Call"), this);
    forward_ = new QPushButton(QStringLiteral("Forward"), this);
    forward_->setToolTip(QStringLiteral("Forward the Text to Another Number"));
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    // With auto-default off, none of these keys becomes the default when it has focus, so Enter
    // does not press it.
    for (QPushButton* b : {call_, forward_, close}) b->setAutoDefault(false);
    auto* keys = new QHBoxLayout;
    keys->addWidget(call_);
    keys->addWidget(forward_);
    keys->addStretch();
    keys->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 14, 18, 16);
    layout->addWidget(list_);
    layout->addLayout(keys);
    connect(call_, &QPushButton::clicked, this, &SmsLogWindow::callSelected);
    connect(forward_, &QPushButton::clicked, this, &SmsLogWindow::forwardSelected);
    // A double-click runs the same handler as Forward, including its one-row check.
    connect(list_, &QTreeWidget::itemDoubleClicked, this, &SmsLogWindow::forwardSelected);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    resize(600, 300);
    reload();
}

void SmsLogWindow::reload() {
    // Clearing first keeps a second reload from adding the same rows again.
    list_->clear();
    // A log left by another user shows why it is empty.
    if (std::optional<std::string> problem = engine_.smsLog().readProblem())
        MessageBoxes::show(this, QString::fromStdString(*problem), QStringLiteral("File Error"),
                           MessageIcon::Stop, false);
    for (const SmsLogRow& row : engine_.smsLog().listSms()) {
        auto* item = new QTreeWidgetItem(list_);
        item->setText(kTime, fromUtf8(row.entry.time));
        item->setText(kDestination, fromUtf8(row.entry.number));
        item->setText(kMessage, fromUtf8(row.entry.text));
        item->setText(kStatus, fromUtf8(row.entry.status));
        // The status cell is red for rows flagged as failed and green for all others; rows appear
        // in the order listSms returns them.
        item->setForeground(kStatus,
                            row.failed ? QColor(0xE0, 0x30, 0x30) : QColor(0x20, 0xB0, 0x40));
    }
}

void SmsLogWindow::callSelected() {
    auto selected = list_->selectedItems();
    if (selected.size() != 1) {
        MessageBoxes::show(this, QStringLiteral("Please Select One Number."),
                           QStringLiteral("Select Number to Call"));
        return;
    }
    if (links_.call) links_.call(selected.front()->text(kDestination));
}

void SmsLogWindow::forwardSelected() {
    auto selected = list_->selectedItems();
    if (selected.size() != 1) {
        MessageBoxes::show(this, QStringLiteral("Please Select One Message to Forward."),
                           QStringLiteral("Message Forward"));
        return;
    }
    if (links_.forward) links_.forward(selected.front()->text(kMessage));
}

}  // namespace talvo
