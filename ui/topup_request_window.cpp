/*
 * Runs the top-up dialogue with the engine from one window. It opens the top-up on construction
 * and stays unshown, with its waiting bar on, until fillCountries delivers the country names.
 * After that it refills the operator and service-type lists as they arrive, asks for a price, and
 * shows the quote, progress and history in child windows made on first use. Country choice, price,
 * confirm, progress OK, history and close go to engine_.topUp(). filling_ keeps list rebuilds from
 * sending country choices, and priced_ keeps the request that was last priced so an edited request
 * cannot confirm an older quote.
 */
#include "ui/topup_request_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/phone_engine.h"
#include "ui/skin_title_bar.h"
#include "ui/topup_confirm_window.h"
#include "ui/topup_history_window.h"
#include "ui/topup_progress_window.h"

namespace talvo {
namespace {

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string toUtf8(const QString& text) {
    // The inverse of fromUtf8, used for every value sent to the engine.
    return text.toUtf8().toStdString();
}

}  // namespace

TopUpRequestWindow::TopUpRequestWindow(PhoneEngine& engine, QWidget* parent)
    : SkinDialog(parent), engine_(engine) {
    setWindowTitle(QStringLiteral("Request a Mobile Top Up "));
    SkinTitleBar::attach(*this);
    setAttribute(Qt::WA_DeleteOnClose);
    number_ = new QLineEdit(this);
    amount_ = new QLineEdit(this);
    country_ = new QComboBox(this);
    operator_ = new QComboBox(this);
    serviceType_ = new QComboBox(this);
    waiting_ = new QProgressBar(this);
    waiting_->setAccessibleName(QStringLiteral("Waiting for the top-up server"));
    waiting_->setTextVisible(false);
    waiting_->setRange(0, 0);
    waiting_->setMaximumHeight(8);
    auto* grid = new QGridLayout;
    const char* names[] = {
        "Mobile Number:", "Top Up Amount:", "Country:", "Mobile Operator:", "Service Type:"};
    QWidget* fields[] = {number_, amount_, country_, operator_, serviceType_};
    for (int i = 0; i < 5; ++i) {
        auto* label = new QLabel(QString::fromUtf8(names[i]), this);
        label->setBuddy(fields[i]);
        grid->addWidget(label, i, 0);
        grid->addWidget(fields[i], i, 1);
    }
    topUp_ = new QPushButton(QStringLiteral("Top Up"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    viewLog_ = new QPushButton(QStringLiteral("View Log"), this);
    for (QPushButton* b : {topUp_, cancel, viewLog_}) b->setAutoDefault(false);
    // Enter asks the price.
    topUp_->setDefault(true);
    auto* keys = new QHBoxLayout;
    keys->addWidget(viewLog_);
    keys->addStretch();
    keys->addWidget(topUp_);
    keys->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 14, 18, 16);
    layout->addLayout(grid);
    layout->addWidget(waiting_);
    layout->addLayout(keys);
    // A country choice goes to the engine, while an operator choice only refills the service types
    // from operators_.
    connect(country_, &QComboBox::currentIndexChanged, this, &TopUpRequestWindow::countryChosen);
    connect(operator_, &QComboBox::currentIndexChanged, this, &TopUpRequestWindow::operatorChosen);
    connect(topUp_, &QPushButton::clicked, this, &TopUpRequestWindow::requestPrice);
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
    connect(viewLog_, &QPushButton::clicked, this, &TopUpRequestWindow::viewLog);
    // A quote on the screen confirms the request it priced, not one typed since.
    for (QLineEdit* field : {number_, amount_})
        connect(field, &QLineEdit::textEdited, this, &TopUpRequestWindow::requestChanged);
    // These also fire during programmatic refills, but requestChanged acts only while a quote
    // window is visible.
    for (QComboBox* list : {country_, operator_, serviceType_})
        connect(list, &QComboBox::currentIndexChanged, this, &TopUpRequestWindow::requestChanged);
    // The lists come from the server: nothing to choose until they have.
    setWaiting(true);
    // The waiting bar is turned on before the engine is asked, so the first answer can replace
    // that state.
    engine_.openTopUp();
}

// Closing the window (its Cancel, the title bar, Escape) says goodbye to the server and ends
// the receiving thread. Not in the destructor: when the handset window goes, its engine has
// already ended the dialogue and is gone.
void TopUpRequestWindow::closeEvent(QCloseEvent* event) {
    engine_.topUp().close();
    QDialog::closeEvent(event);
}

// accept and reject end in done, not necessarily through a close event, so the top-up service is
// closed here too.
void TopUpRequestWindow::done(int result) {
    engine_.topUp().close();
    QDialog::done(result);
}

TopUpConfirmWindow* TopUpRequestWindow::confirmWindow() const {
    return confirm_;
}

TopUpProgressWindow* TopUpRequestWindow::progressWindow() const {
    return progress_;
}

TopUpHistoryWindow* TopUpRequestWindow::historyWindow() const {
    return history_;
}

bool TopUpRequestWindow::waiting() const {
    // Whether the window is waiting is read from the visibility of the bar, and no separate flag
    // is kept.
    return !waiting_->isHidden();
}

void TopUpRequestWindow::setWaiting(bool waiting) {
    waiting_->setVisible(waiting);
}

void TopUpRequestWindow::fillCountries(const std::vector<std::string>& names) {
    // filling_ stops countryChosen while clear and addItem emit index changes; adding to an empty
    // list makes the first name current without the engine being told.
    filling_ = true;
    country_->clear();
    for (const std::string& name : names) country_->addItem(fromUtf8(name));
    filling_ = false;
    // The window first appears here, once the countries have arrived.
    show();
    raise();
}

void TopUpRequestWindow::fillOperators(const std::vector<TopUpOperatorChoice>& operators) {
    // The copy is stored before the list is rebuilt because addItem triggers operatorChosen, which
    // indexes operators_ by position.
    operators_ = operators;
    filling_ = true;
    operator_->clear();
    for (const TopUpOperatorChoice& op : operators_) operator_->addItem(fromUtf8(op.name));
    filling_ = false;
    // The explicit call leaves the service types matching whichever operator ends up current.
    operatorChosen(operator_->currentIndex());
}

void TopUpRequestWindow::countryChosen(int index) {
    // Clearing the list reports index -1, and that is ignored as well.
    if (filling_ || index < 0) return;
    engine_.topUp().chooseCountry(toUtf8(country_->itemText(index)));
}

void TopUpRequestWindow::operatorChosen(int index) {
    serviceType_->clear();
    // Example: index 2 with two operators returns here and leaves the service types empty.
    if (index < 0 || static_cast<std::size_t>(index) >= operators_.size()) return;
    for (const std::string& type : operators_[static_cast<std::size_t>(index)].serviceTypes)
        serviceType_->addItem(fromUtf8(type));
}

void TopUpRequestWindow::requestPrice() {
    if (!confirm_) {
        // Made on the first price request; until then showQuote ignores quotes. The confirm
        // callback locks the inputs until progress OK unlocks them.
        confirm_ = new TopUpConfirmWindow(
            [this] {
                setControlsEnabled(false);
                engine_.topUp().confirm();
            },
            this);
    }
    // Recorded before the request goes out, so the quote that comes back is judged against what
    // was priced.
    priced_ = typed();
    engine_.topUp().requestPrice(toUtf8(number_->text()), toUtf8(amount_->text()),
                                 toUtf8(operator_->currentText()),
                                 toUtf8(serviceType_->currentText()));
}

TopUpRequestWindow::Request TopUpRequestWindow::typed() const {
    return {number_->text(), amount_->text(), operator_->currentText(),
            serviceType_->currentText()};
}

void TopUpRequestWindow::requestChanged() {
    // Example: price amount 100, then change it to 200 while the quote shows, and Confirm is
    // disabled; typing 100 again does not enable it, since only a new quote can.
    if (confirm_ && confirm_->isVisible() && typed() != priced_) confirm_->setConfirmable(false);
}

void TopUpRequestWindow::showQuote(const TopUpQuote& quote) {
    if (!confirm_) return;  // no price was asked from this window
    confirm_->showQuote(quote);
    // The quote is for the request priced last: still the one typed, and for that number?
    bool current = typed() == priced_ &&
                   QString::fromUtf8(quote.number.data(),
                                     static_cast<qsizetype>(quote.number.size())) == priced_.number;
    confirm_->setConfirmable(current);
}

void TopUpRequestWindow::showProgress(const QString& text) {
    // progress() creates the window if needed and brings it to the front before the text is set.
    progress().setText(text);
}

void TopUpRequestWindow::showPending(const QString& text) {
    progress().setPending(text);
}

TopUpProgressWindow& TopUpRequestWindow::progress() {
    if (!progress_) {
        // OK on progress unlocks the inputs again and tells the service the progress window is
        // closed.
        progress_ = new TopUpProgressWindow(
            [this] {
                setControlsEnabled(true);
                engine_.topUp().closeProgress();
            },
            this);
    }
    progress_->show();
    progress_->raise();
    return *progress_;
}

void TopUpRequestWindow::reset() {
    // filling_ guards these clears exactly as it does in fillCountries.
    filling_ = true;
    country_->clear();
    operator_->clear();
    serviceType_->clear();
    operators_.clear();
    filling_ = false;
    // Reset leaves the window usable: no waiting bar, and all inputs and keys enabled.
    setWaiting(false);
    setControlsEnabled(true);
}

void TopUpRequestWindow::setControlsEnabled(bool enabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{number_, amount_, country_, operator_,
                                                      serviceType_, topUp_, viewLog_})
        w->setEnabled(enabled);
}

void TopUpRequestWindow::reloadHistory() {
    // Only a history window that is already open is refreshed; a hidden one is reloaded by
    // showHistory when it is shown.
    if (history_ && history_->isVisible()) history_->reload();
}

void TopUpRequestWindow::showHistory() {
    // Made on first use and reloaded on every showing, since its constructor does not read the
    // log.
    if (!history_) history_ = new TopUpHistoryWindow(engine_, this);
    history_->reload();
    history_->show();
    history_->raise();
}

void TopUpRequestWindow::viewLog() {
    // The window comes up when the server has answered about running top-ups, or at once.
    engine_.topUp().viewHistory();
}

}  // namespace talvo
