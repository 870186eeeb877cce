/*
 * Shows a top-up quote in seven plain-text value labels: six in a name/value grid and the server's
 * message below them. Confirm runs the confirm callback, but only while the quote is confirmable.
 * Labels are reached by control number through slotOf, so the public constants are the only way to
 * address them. setConfirmable switches the Confirm key and the stale warning together, and
 * confirmable() reads that state back from the key. Back only hides the window, and the same
 * window is reused for the next quote.
 */
#include "ui/topup_confirm_window.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "services/topup_view.h"
#include "ui/skin_title_bar.h"

namespace talvo {
namespace {

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Control number -> slot in values_.
int slotOf(int id) {
    // Example: kCost 1115 gives slot 5 and kMessage gives 6; an unknown id such as 1200 gives 90,
    // which label() then rejects.
    return id == TopUpConfirmWindow::kMessage ? 6 : id - TopUpConfirmWindow::kNumber;
}

}  // namespace

TopUpConfirmWindow::TopUpConfirmWindow(std::function<void()> confirm, QWidget* parent)
    : SkinDialog(parent), confirm_(std::move(confirm)) {
    setWindowTitle(QStringLiteral("Mobile TopUp Confirmation"));
    SkinTitleBar::attach(*this);
    const char* names[] = {
        "Mobile Number:", "Amount:", "Country:", "Operator:", "Service Type:", "Cost:"};
    auto* grid = new QGridLayout;
    for (int i = 0; i < 6; ++i) {
        auto* name = new QLabel(QString::fromUtf8(names[i]), this);
        grid->addWidget(name, i, 0);
        values_[i] = new QLabel(this);
        // Plain text, so text from the server is shown exactly as written and is never read as
        // markup.
        values_[i]->setTextFormat(Qt::PlainText);
        values_[i]->setAccessibleDescription(name->text());
        grid->addWidget(values_[i], i, 1);
    }
    values_[6] = new QLabel(this);
    values_[6]->setTextFormat(Qt::PlainText);
    values_[6]->setWordWrap(true);
    values_[6]->setAccessibleDescription(QStringLiteral("The top-up server's message"));
    stale_ = new QLabel(
        QStringLiteral("The request was changed after this price: press Top Up again for the "
                       "price of the new one."),
        this);
    stale_->setWordWrap(true);
    stale_->setStyleSheet(QStringLiteral("color: #ffcf4a;"));
    stale_->hide();
    confirmKey_ = new QPushButton(QStringLiteral("Confirm"), this);
    confirmKey_->setDefault(true);
    auto* back = new QPushButton(QStringLiteral("Back"), this);
    back->setAutoDefault(false);
    auto* keys = new QHBoxLayout;
    keys->addStretch();
    keys->addWidget(confirmKey_);
    keys->addWidget(back);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 14, 18, 16);
    layout->addLayout(grid);
    layout->addWidget(values_[6]);
    layout->addWidget(stale_);
    layout->addLayout(keys);
    connect(confirmKey_, &QPushButton::clicked, this, &TopUpConfirmWindow::clickConfirm);
    connect(back, &QPushButton::clicked, this, &QDialog::hide);
}

QLabel* TopUpConfirmWindow::label(int id) const {
    int slot = slotOf(id);
    // An id outside slots 0 to 6 yields nullptr, which field() turns into an empty string;
    // showQuote uses the result without a check, so it relies on the known constants.
    return slot >= 0 && slot < 7 ? values_[slot] : nullptr;
}

QString TopUpConfirmWindow::field(int id) const {
    QLabel* l = label(id);
    return l ? l->text() : QString();
}

void TopUpConfirmWindow::showQuote(const TopUpQuote& q) {
    label(kNumber)->setText(fromUtf8(q.number));
    label(kAmount)->setText(fromUtf8(q.amount));
    label(kCountry)->setText(fromUtf8(q.country));
    label(kOperator)->setText(fromUtf8(q.operatorName));
    label(kServiceType)->setText(fromUtf8(q.serviceType));
    label(kCost)->setText(fromUtf8(q.cost));
    label(kMessage)->setText(fromUtf8(q.message));
    // show and raise bring back a window hidden by Back or Confirm, now showing the new values.
    show();
    raise();
}

void TopUpConfirmWindow::setConfirmable(bool confirmable) {
    confirmKey_->setEnabled(confirmable);
    stale_->setVisible(!confirmable);
}

bool TopUpConfirmWindow::confirmable() const {
    return confirmKey_->isEnabled();
}

void TopUpConfirmWindow::clickConfirm() {
    // Checked here as well as on the disabled key because clickConfirm is public and can be called
    // directly.
    if (!confirmable()) return;
    // The window is hidden before the callback runs, so the callback sees it already gone.
    hide();
    if (confirm_) confirm_();
}

}  // namespace talvo
