/*
 * Compose window for text messages: a number field, a recipient list with a capped size, and a
 * text field held to the message's byte limit. Numbers typed by hand are checked as dial strings
 * when added. At send time each recipient is checked again, together with the text, and handed to
 * the engine in list order. changingList_ is raised around every change the code makes to the
 * list, so the selection handler reacts only to the user.
 */
#include "ui/sms_compose_window.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <QSignalBlocker>
#include <QTextCursor>

#include "engine/dial_string.h"
#include "engine/phone_engine.h"
#include "services/sms_messages.h"
#include "ui/form_widgets.h"
#include "ui/message_box.h"
#include "ui/skin_title_bar.h"

namespace talvo {

SmsComposeWindow::SmsComposeWindow(PhoneEngine& engine, Links links, QWidget* parent)
    : SkinDialog(parent), engine_(engine), links_(std::move(links)) {
    setWindowTitle(QStringLiteral("Send SMS"));
    // Resizable, with the layout pushed below the title bar.
    SkinTitleBar::attach(*this, {SkinTitleBar::kCloseId, true, true});
    // The window deletes itself when closed.
    setAttribute(Qt::WA_DeleteOnClose);
    auto makeButton = [this](int id, const char* text, const char* tip) {
        auto* b = newCaptionButton(this, QString::fromUtf8(text));
        if (tip) b->setToolTip(QString::fromUtf8(tip));
        // Each button is kept under its id, which button() and the connections below look up.
        buttons_[id] = b;
        return b;
    };
    number_ = new QLineEdit(this);
    number_->setMaxLength(static_cast<int>(kSmsNumberMax));
    list_ = new QListWidget(this);
    list_->setMaximumHeight(70);
    text_ = new QPlainTextEdit(this);

    auto label = [this](const char* text, QWidget* buddy) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setBuddy(buddy);
        return l;
    };
    list_->setAccessibleName(QStringLiteral("Recipient List"));
    list_->setToolTip(QStringLiteral("Up to %1 numbers").arg(kMaxRecipients));
    text_->setAccessibleName(QStringLiteral("Text To Send"));
    auto* grid = new QGridLayout;
    grid->addWidget(label("To", number_), 0, 0);
    grid->addWidget(number_, 0, 1);
    grid->addWidget(makeButton(kAdd, "Add", "Add to List"), 0, 2);
    grid->addWidget(label("Recipient List", list_), 1, 0, Qt::AlignTop);
    grid->addWidget(list_, 1, 1);
    auto* listKeys = new QVBoxLayout;
    listKeys->addWidget(makeButton(kEditNumber, "Edit the Number", nullptr));
    listKeys->addWidget(makeButton(kRemoveNumber, "Remove the Number", nullptr));
    listKeys->addWidget(
        makeButton(kFromPhoneBook, "From Phone Book", "Add Contact From Phone Book"));
    grid->addLayout(listKeys, 1, 2);
    grid->addWidget(label("Text To Send", text_), 2, 0, Qt::AlignTop);
    grid->addWidget(text_, 2, 1, 1, 2);

    auto* keys = new QHBoxLayout;
    keys->addWidget(makeButton(kReset, "Reset", "Clear All the Field"));
    keys->addStretch();
    keys->addWidget(makeButton(kSend, "Send SMS", nullptr));
    keys->addWidget(makeButton(kSentItems, "Sent Item", "View SMS Log"));
    keys->addWidget(makeButton(kClose, "Close", nullptr));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 14, 18, 16);
    layout->addLayout(grid);
    layout->addLayout(keys);

    connect(buttons_[kAdd], &QPushButton::clicked, this, &SmsComposeWindow::add);
    connect(number_, &QLineEdit::returnPressed, this, &SmsComposeWindow::add);
    connect(list_, &QListWidget::itemSelectionChanged, this, &SmsComposeWindow::selectionChanged);
    connect(text_, &QPlainTextEdit::textChanged, this, &SmsComposeWindow::keepTextInLimit);
    connect(buttons_[kEditNumber], &QPushButton::clicked, this, &SmsComposeWindow::editNumber);
    connect(buttons_[kRemoveNumber], &QPushButton::clicked, this, &SmsComposeWindow::removeNumber);
    connect(buttons_[kReset], &QPushButton::clicked, this, &SmsComposeWindow::reset);
    connect(buttons_[kSend], &QPushButton::clicked, this, &SmsComposeWindow::send);
    connect(buttons_[kSentItems], &QPushButton::clicked, this, [this] {
        if (links_.openSmsLog) links_.openSmsLog();
    });
    connect(buttons_[kFromPhoneBook], &QPushButton::clicked, this, [this] {
        if (links_.openPhoneBookForSms) links_.openPhoneBookForSms();
    });
    connect(buttons_[kClose], &QPushButton::clicked, this, &QDialog::close);
    // Without a phone book link, this button stays disabled.
    buttons_[kFromPhoneBook]->setEnabled(static_cast<bool>(links_.openPhoneBookForSms));
    // Edit and remove stay disabled until a number is selected.
    enableRecipientKeys(false);
    resize(420, 320);
}

QPushButton& SmsComposeWindow::button(int id) const {
    return *buttons_.at(id);
}

QStringList SmsComposeWindow::recipients() const {
    QStringList numbers;
    for (int i = 0; i < list_->count(); ++i) numbers << list_->item(i)->text();
    return numbers;
}

QString SmsComposeWindow::text() const {
    return text_->toPlainText();
}

void SmsComposeWindow::enableRecipientKeys(bool on) {
    buttons_[kEditNumber]->setEnabled(on);
    buttons_[kRemoveNumber]->setEnabled(on);
}

void SmsComposeWindow::takeForwardedText(const QString& text) {
    text_->setPlainText(text);
    number_->clear();
    // The flag keeps this clear from reaching selectionChanged, which would otherwise prompt about
    // an empty selection.
    changingList_ = true;
    list_->clear();
    changingList_ = false;
    enableRecipientKeys(false);
}

void SmsComposeWindow::addRecipients(const QStringList& numbers) {
    changingList_ = true;
    // Empty entries are skipped, and numbers past the cap are dropped without a message; these
    // numbers are not checked until send.
    for (const QString& n : numbers)
        if (!n.isEmpty() && list_->count() < kMaxRecipients) list_->addItem(n);
    changingList_ = false;
}

void SmsComposeWindow::add() {
    QString number = number_->text().trimmed();
    if (number.isEmpty()) {
        MessageBoxes::show(this, QStringLiteral("Please write a number first"),
                           QStringLiteral("Empty Number"));
        return;
    }
    if (list_->count() >= kMaxRecipients) {
        MessageBoxes::show(
            this, QStringLiteral("You have reached MAX number"), QStringLiteral("MAX SMS sending"),
            MessageIcon::Information, true,
            QStringLiteral("A message goes to at most %1 numbers at a time.").arg(kMaxRecipients));
        return;
    }
    // Checks run in order: empty, list full, then the dial-string refusal. The list keeps the
    // number as written, not as converted.
    DialString dial = toDialString(number.toLocal8Bit().toStdString());
    if (!dial.refusal.empty()) {
        MessageBoxes::show(this, QString::fromLocal8Bit(dial.refusal),
                           QString::fromLatin1(kDialStringCaption), MessageIcon::Stop);
        return;
    }
    changingList_ = true;
    list_->addItem(number);
    changingList_ = false;
    number_->clear();
}

void SmsComposeWindow::selectionChanged() {
    if (changingList_) return;
    // When the user empties the selection, the keys are disabled and a prompt is shown.
    if (list_->selectedItems().isEmpty()) {
        enableRecipientKeys(false);
        MessageBoxes::show(this, QStringLiteral("Please select one number"),
                           QStringLiteral("Number Edtiting"));
        return;
    }
    enableRecipientKeys(true);
}

void SmsComposeWindow::editNumber() {
    auto selected = list_->selectedItems();
    if (selected.isEmpty()) return;
    // Only the first selected number goes back into the field for editing, and it leaves the list.
    number_->setText(selected.front()->text());
    changingList_ = true;
    // takeItem hands over ownership of the item, so it is deleted here.
    delete list_->takeItem(list_->row(selected.front()));
    list_->clearSelection();
    changingList_ = false;
    enableRecipientKeys(false);
}

void SmsComposeWindow::removeNumber() {
    auto selected = list_->selectedItems();
    if (selected.isEmpty()) return;
    changingList_ = true;
    delete list_->takeItem(list_->row(selected.front()));
    list_->clearSelection();
    changingList_ = false;
    enableRecipientKeys(false);
}

void SmsComposeWindow::reset() {
    number_->clear();
    changingList_ = true;
    list_->clear();
    changingList_ = false;
    text_->clear();
    enableRecipientKeys(false);
}

void SmsComposeWindow::send() {
    std::string message = text().toStdString();
    if (message.empty()) return;  // an empty text sends nothing and says nothing
    // Recipients are handled one by one, so a refusal stops the loop after earlier numbers have
    // already gone to the engine, and later ones are not tried.
    for (const QString& recipient : recipients()) {
        // The list keeps the numbers as written or picked; the server gets them as dialled.
        DialString dial = toDialString(recipient.toLocal8Bit().toStdString());
        // A number with no refusal text that still cannot be dialled gets the generic prompt.
        if (!dial.dialable()) {
            MessageBoxes::show(this,
                               dial.refusal.empty() ? QStringLiteral("Please write a number first")
                                                    : QString::fromLocal8Bit(dial.refusal),
                               QString::fromLatin1(kDialStringCaption), MessageIcon::Stop);
            return;
        }
        // The converted form is what both the refusal check and the engine receive.
        const std::string& number = dial.number;
        if (std::optional<std::string> refusal = smsRefusal(number, message)) {
            MessageBoxes::show(this, QString::fromStdString(*refusal), QStringLiteral("SMS"));
            return;
        }
        // Each message takes a free sender; one that finds none is said, never dropped.
        if (engine_.startSms(number, message).outcome == SmsStart::Outcome::AllSlotsBusy)
            MessageBoxes::show(this,
                               QStringLiteral("SMS not sent to %1: %2").arg(recipient, kSmsAllBusy),
                               QStringLiteral("SMS"));
    }
}

// The field holds no more than a message carries: what is typed or pasted past it is cut off
// after the last whole character that fits.
void SmsComposeWindow::keepTextInLimit() {
    QByteArray utf8 = text_->toPlainText().toUtf8();
    if (static_cast<std::size_t>(utf8.size()) <= kSmsTextMax) return;
    // keep indexes the first byte to cut. A continuation byte there (10xxxxxx) means a character
    // straddles the limit, so keep steps back to that character's lead byte. With a limit of 5,
    // "abcdé" (bytes 61 62 63 64 C3 A9) finds A9 at 5, steps back to C3 at 4 and keeps "abcd".
    qsizetype keep = static_cast<qsizetype>(kSmsTextMax);
    while (keep > 0 && (static_cast<unsigned char>(utf8[keep]) & 0xC0) == 0x80) --keep;
    // Blocking signals stops setPlainText from re-entering this handler through textChanged.
    QSignalBlocker quiet(text_);
    text_->setPlainText(QString::fromUtf8(utf8.left(keep)));
    // setPlainText leaves the cursor at the start, so it is moved to the end for further typing.
    text_->moveCursor(QTextCursor::End);
}

}  // namespace talvo
