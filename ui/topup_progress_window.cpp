/*
 * Reports one top-up as it runs: an endless progress bar, a text line, a normally hidden state
 * line, and OK. setText stops the bar unless the text is exactly kTopUpInProgress, and it hides
 * the state line. setPending keeps the bar moving and shows the pending note. animating() reads
 * the bar's maximum, where 0 means moving. Both OK and a title-bar close hide the window and run
 * the ok callback.
 */
#include "ui/topup_progress_window.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "services/topup_client.h"
#include "ui/skin_title_bar.h"

namespace talvo {

TopUpProgressWindow::TopUpProgressWindow(std::function<void()> ok, QWidget* parent)
    : SkinDialog(parent), ok_(std::move(ok)) {
    setWindowTitle(QStringLiteral("Top Up Progress"));
    SkinTitleBar::attach(*this);
    animation_ = new QProgressBar(this);
    animation_->setAccessibleName(QStringLiteral("Top-up progress"));
    animation_->setTextVisible(false);
    // A range of 0 to 0 makes the bar an endless busy indicator, not a fill.
    animation_->setRange(0, 0);  // an endless moving bar
    text_ = new QLabel(QStringLiteral("Recharge is in progress..... Please Wait.."), this);
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    state_ = new QLabel(this);
    state_->setWordWrap(true);
    state_->setStyleSheet(QStringLiteral("color: #ffcf4a; font-weight: bold;"));
    state_->hide();
    auto* okKey = new QPushButton(QStringLiteral("OK"), this);
    okKey->setDefault(true);
    auto* keys = new QHBoxLayout;
    keys->addStretch();
    keys->addWidget(okKey);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 14, 18, 16);
    layout->addWidget(animation_);
    layout->addWidget(text_);
    layout->addWidget(state_);
    layout->addLayout(keys);
    connect(okKey, &QPushButton::clicked, this, &TopUpProgressWindow::clickOk);
    resize(320, 140);
}

void TopUpProgressWindow::setText(const QString& text) {
    text_->setText(text);
    state_->hide();
    // Still under way only while the text is the phone's own.
    bool waiting = text == QString::fromUtf8(kTopUpInProgress);
    // Example: the kTopUpInProgress text gives range 0 to 0, a moving bar; any other text gives
    // range 0 to 1 at value 1, a full bar that stands still.
    animation_->setRange(0, waiting ? 0 : 1);
    animation_->setValue(waiting ? 0 : 1);
}

void TopUpProgressWindow::setPending(const QString& text) {
    text_->setText(text);
    state_->setText(
        QStringLiteral("Pending: the operator has not finished this top-up yet. "
                       "OK keeps it in the history, where View Log asks again."));
    state_->show();
    // Only the range is reset, since a value means nothing in a 0 to 0 range.
    animation_->setRange(0, 0);
}

QString TopUpProgressWindow::stateText() const {
    // setText only hides the state label and leaves its old text in place, so a hidden label must
    // read as empty.
    return state_->isHidden() ? QString() : state_->text();
}

QString TopUpProgressWindow::text() const {
    return text_->text();
}

bool TopUpProgressWindow::animating() const {
    return animation_->maximum() == 0;
}

void TopUpProgressWindow::clickOk() {
    hide();
    if (ok_) ok_();
}

void TopUpProgressWindow::closeEvent(QCloseEvent* event) {
    // Closing by the title bar counts as OK, so a pending top-up is still logged.
    event->ignore();
    clickOk();
}

}  // namespace talvo
