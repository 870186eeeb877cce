/*
 * Shows the phone book as a four-column table of contacts with search, sync, edit, delete, call
 * and SMS actions. Every load goes through startLoad(). It clears the table and hands a work
 * function, with the shared store, to the background task. On completion it shows the rows
 * produced or, when the search field holds text, a fresh search. Edits and deletes change the
 * store, then reload, and busy() turns editing actions away during a load or an open contact
 * dialog. The mode decides whether a picked number is dialled or added to an SMS list, and picking
 * closes the window.
 */
#include "ui/phone_book_window.h"
#include "ui/form_widgets.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "engine/dial_string.h"
#include "records/contacts_source.h"
#include "records/vcard_update.h"
#include "ui/background_task.h"
#include "ui/contact_dialog.h"
#include "ui/message_box.h"
#include "ui/skin_title_bar.h"

namespace talvo {
namespace {

// Table column indices in the order showRows() fills them; the home phone, column 2, is reached
// only through the clicked column.
constexpr int kNameColumn = 0;
constexpr int kBusinessColumn = 1;
constexpr int kMobileColumn = 3;

// Store text is in the local 8-bit encoding; the length is passed because a string_view need not
// end in a null.
QString local(std::string_view text) {
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

void showMessage(QWidget* parent, const QString& text, const QString& caption) {
    MessageBoxes::show(parent, text, caption, MessageIcon::Stop);
}

void showMessage(QWidget* parent, const UserMessage& message) {
    showMessage(parent, local(message.text), local(message.caption));
}

}  // namespace

PhoneBookWindow::PhoneBookWindow(std::shared_ptr<PhoneBookStore> phoneBook, Dial dial,
                                 QWidget* parent)
    : SkinDialog(parent),
      store_(std::move(phoneBook)),
      dial_(std::move(dial)),
      chooseSource_(&PhoneBookWindow::askForSource),
      task_(new BackgroundTask(this)) {
    setWindowTitle(QStringLiteral("Phone Book"));
    setModal(false);
    resize(720, 560);

    SkinTitleBar::attach(*this, {SkinTitleBar::kCloseId, true, true});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 14, 18, 16);

    auto* searchRow = new QHBoxLayout;
    auto* searchLabel = new QLabel(QStringLiteral("Search Phone Book"), this);
    searchRow->addWidget(searchLabel);
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("search"));
    searchLabel->setBuddy(search_);
    searchRow->addWidget(search_, 1);
    searchRow->addWidget(
        newCaptionButton(this, local(phone_book_text::kSyncButton), QStringLiteral("sync")));
    layout->addLayout(searchRow);

    // Starts with zero rows and four columns: name, business, home and mobile.
    list_ = new QTableWidget(0, 4, this);
    list_->setObjectName(QStringLiteral("contacts"));
    list_->setAccessibleName(QStringLiteral("Contacts"));
    list_->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Business Phone"),
                                      QStringLiteral("Home Phone"),
                                      QStringLiteral("Mobile Phone")});
    const int widths[] = {200, 133, 133, 142};
    for (int column = 0; column < 4; ++column) list_->setColumnWidth(column, widths[column]);
    list_->verticalHeader()->hide();
    // Whole rows are selected and several at once, which sendSms needs; edit, delete and call each
    // insist on exactly one.
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setWordWrap(false);
    layout->addWidget(list_, 1);

    auto* progressRow = new QHBoxLayout;
    progress_ = new QProgressBar(this);
    progress_->setAccessibleName(QStringLiteral("Loading progress"));
    progress_->setTextVisible(false);
    // A range of 0 to 1 at value 0 draws an empty bar until the first progress report arrives.
    progress_->setRange(0, 1);
    progress_->setValue(0);
    percent_ = new QLabel(QStringLiteral("(0 %)"), this);
    status_ = new QLabel(QStringLiteral("Importing Contacts.."), this);
    progressRow->addWidget(progress_, 1);
    progressRow->addWidget(percent_);
    progressRow->addWidget(status_, 1);
    layout->addLayout(progressRow);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(
        newCaptionButton(this, QStringLiteral("Add New Entry"), QStringLiteral("add")));
    buttons->addWidget(
        newCaptionButton(this, QStringLiteral("Edit Entry"), QStringLiteral("edit")));
    buttons->addWidget(
        newCaptionButton(this, QStringLiteral("Delete Entry"), QStringLiteral("delete")));
    buttons->addWidget(
        newCaptionButton(this, QStringLiteral("Call the Number"), QStringLiteral("call")));
    buttons->addWidget(
        newCaptionButton(this, QStringLiteral("Send SMS"), QStringLiteral("sendSms")));
    buttons->addWidget(
        newCaptionButton(this, QStringLiteral("Add to SMS"), QStringLiteral("addToSms")));
    buttons->addStretch(1);
    buttons->addWidget(newCaptionButton(this, QStringLiteral("Close"), QStringLiteral("close")));
    layout->addLayout(buttons);

    connect(button(QStringLiteral("sync")), &QPushButton::clicked, this,
            &PhoneBookWindow::syncFromContacts);
    connect(button(QStringLiteral("add")), &QPushButton::clicked, this, &PhoneBookWindow::addEntry);
    connect(button(QStringLiteral("edit")), &QPushButton::clicked, this,
            &PhoneBookWindow::editEntry);
    connect(button(QStringLiteral("delete")), &QPushButton::clicked, this,
            &PhoneBookWindow::deleteEntry);
    connect(button(QStringLiteral("call")), &QPushButton::clicked, this,
            &PhoneBookWindow::callNumber);
    connect(button(QStringLiteral("sendSms")), &QPushButton::clicked, this,
            &PhoneBookWindow::sendSms);
    connect(button(QStringLiteral("addToSms")), &QPushButton::clicked, this,
            &PhoneBookWindow::addToSms);
    connect(button(QStringLiteral("close")), &QPushButton::clicked, this, &QWidget::close);
    // setMode looks up the addToSms button by name, so it can only run after the buttons exist.
    setMode(PhoneBookMode::Call);
    connect(list_, &QTableWidget::cellClicked, this, &PhoneBookWindow::cellClicked);
    connect(list_, &QTableWidget::cellDoubleClicked, this, &PhoneBookWindow::rowDoubleClicked);
    connect(search_, &QLineEdit::textChanged, this, &PhoneBookWindow::searchChanged);

    // The first fill is a background load started here; until it finishes, loaded_ is false and
    // search, call and pick actions do nothing.
    reloadAfterChange();
}

PhoneBookWindow::~PhoneBookWindow() = default;

QPushButton* PhoneBookWindow::button(const QString& name) const {
    return findChild<QPushButton*>(name);
}

bool PhoneBookWindow::busy() const {
    return editing_ || task_->busy();
}

void PhoneBookWindow::startLoad(
    std::function<ImportResult(PhoneBookStore&, std::vector<ContactRow>&, const ProgressCallback&)>
        work) {
    // loaded_ drops first, so clicks and searches during the load are refused until the completion
    // sets it again.
    loaded_ = false;
    rows_.clear();
    list_->setRowCount(0);
    // The rows and result sit in shared pointers held by both the work lambda and the completion,
    // so the completion reads what the work wrote.
    auto rows = std::make_shared<std::vector<ContactRow>>();
    auto result = std::make_shared<ImportResult>();
    // The work captures its own shared pointer to the store rather than this.
    std::shared_ptr<PhoneBookStore> store = store_;
    // Progress goes over to this window's thread; what is posted is dropped once the window
    // (and with it the task) is gone.
    ProgressCallback progress = [this](const TaskProgress& p) {
        auto status = std::make_shared<std::string>(p.status);
        TaskProgress copy = p;
        task_->post([this, status, copy]() mutable {
            copy.status = *status;
            showProgress(copy);
        });
    };
    task_->run(
        [store, rows, result, progress, work = std::move(work)] {
            *result = work(*store, *rows, progress);
        },
        [this, rows, result] {
            loaded_ = true;
            // The list follows the search field: a change made while searching shows
            // the search again over the sorted file.
            if (search_->text().isEmpty())
                showRows(std::move(*rows));
            else
                showRows(store_->searchContacts(search_->text().toLocal8Bit().toStdString()));
            // The error, if any, is shown before the notices, each in its own stop box.
            if (result->error) showMessage(this, *result->error);
            for (const UserMessage& notice : result->notices()) showMessage(this, notice);
        });
}

// A total of zero is treated as one so the range stays valid; done is capped at the same bound, so
// done 7 of total 5 draws as 5 of 5.
void PhoneBookWindow::showProgress(const TaskProgress& progress) {
    status_->setText(local(progress.status));
    progress_->setRange(0, std::max(progress.total, 1));
    progress_->setValue(std::min(progress.done, std::max(progress.total, 1)));
    percent_->setText(QStringLiteral("%1 %").arg(progress.percent));
}

// Painting is off while the table is refilled. rows_ keeps the ContactRow behind each table row,
// which edit, delete and SMS index by table row.
void PhoneBookWindow::showRows(std::vector<ContactRow> rows) {
    rows_ = std::move(rows);
    list_->setUpdatesEnabled(false);
    list_->clearContents();
    list_->setRowCount(static_cast<int>(rows_.size()));
    for (int row = 0; row < static_cast<int>(rows_.size()); ++row) {
        const Contact& c = rows_[static_cast<std::size_t>(row)].contact;
        const std::string* texts[] = {&c.name, &c.business, &c.home, &c.mobile};
        for (int column = 0; column < 4; ++column)
            list_->setItem(row, column, new QTableWidgetItem(local(*texts[column])));
    }
    list_->setUpdatesEnabled(true);
}

// Sorted so the first entry is the topmost selected row, whatever order the user picked them in.
std::vector<int> PhoneBookWindow::selectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : list_->selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Only the column is kept; pickedText uses it to choose which number a call or an SMS pick takes.
void PhoneBookWindow::cellClicked(int, int column) {
    lastColumn_ = column;
}

// In call mode, a click on the name takes the business phone and a click on home takes home. In
// SMS mode, a home cell holding a dialable number is taken; a click on the name or on an
// undialable cell takes the mobile.
QString PhoneBookWindow::pickedText(int row, int column) const {
    auto cell = [&](int at) {
        QTableWidgetItem* item = list_->item(row, at);
        return item ? item->text() : QString();
    };
    if (mode_ == PhoneBookMode::PickForSms) {
        // A message goes to a mobile: the cell clicked when it holds a number, else the
        // contact's mobile number (never the business line for a click on the name).
        QString clicked = column == kNameColumn ? QString() : cell(column);
        if (toDialString(clicked.toLocal8Bit().toStdString()).dialable()) return clicked;
        return cell(kMobileColumn);
    }
    return cell(column == kNameColumn ? kBusinessColumn : column);
}

void PhoneBookWindow::setMode(PhoneBookMode mode) {
    mode_ = mode;
    button(QStringLiteral("addToSms"))->setEnabled(mode == PhoneBookMode::PickForSms);
}

// In SMS mode the pick goes to sms_.add and the mode returns to Call; otherwise it goes to dial_.
// Either way the window closes.
void PhoneBookWindow::pick(const QString& text) {
    if (mode_ == PhoneBookMode::PickForSms) {
        if (sms_.add) sms_.add(text);
        setMode(PhoneBookMode::Call);
    } else if (dial_) {
        dial_(text);
    }
    close();
}

void PhoneBookWindow::searchChanged(const QString& text) {
    // Keystrokes during a load are not replayed here; the completion in startLoad reads the search
    // field itself instead.
    if (!loaded_ || task_->busy()) return;
    status_->setText(local(phone_book_text::kSearching));
    showRows(store_->searchContacts(text.toLocal8Bit().toStdString()));
}

void PhoneBookWindow::syncFromContacts() {
    if (busy()) return;
    // A remembered source is used without asking. Only a sync with no source remembered shows the
    // chooser, and a cancelled chooser starts nothing.
    std::optional<std::string> source = chosenContactsSource(store_->files());
    if (!source) {
        source = chooseSource_ ? chooseSource_(this) : std::nullopt;
        if (!source) return;
        rememberContactsSource(store_->files(), *source);
    }
    startLoad([source = *source](PhoneBookStore& store, std::vector<ContactRow>& rows,
                                 const ProgressCallback& progress) {
        ImportResult result = store.syncFromContacts(source, rows, progress);
        // A source gone or unreadable is forgotten: the next sync asks for one again.
        if (result.error && result.error->text == phone_book_text::kContactsSourceUnreadable)
            rememberContactsSource(store.files(), std::string());
        return result;
    });
}

void PhoneBookWindow::reloadAfterChange() {
    startLoad(
        [](PhoneBookStore& store, std::vector<ContactRow>& rows, const ProgressCallback& progress) {
            rows = store.reloadSorted(progress);
            // A phone book left by another user shows why it is empty.
            ImportResult outcome;
            outcome.error = store.readProblem();
            return outcome;
        });
}

void PhoneBookWindow::addEntry() {
    if (busy()) return;
    // editing_ is raised around the contact dialog so busy() refuses other actions while it is
    // open.
    editing_ = true;
    saveWithContactDialog(this, *store_, ContactDialogUse::New, Contact{});
    editing_ = false;
    // The list is reloaded whether or not anything was saved.
    reloadAfterChange();
}

void PhoneBookWindow::editEntry() {
    if (busy()) return;
    std::vector<int> selected = selectedRows();
    if (selected.size() != 1) {
        showMessage(this, QStringLiteral("Please Select one Contact."),
                    QStringLiteral("Select Contact to Edit"));
        return;
    }
    // The row knows where its record lies, in the full list and in a search result alike.
    ContactRow row = rows_[static_cast<std::size_t>(selected[0])];
    editing_ = true;
    ContactDialogResult result =
        saveWithContactDialog(this, *store_, ContactDialogUse::Edit, row.contact, row.position);
    editing_ = false;
    // A cancelled or unsaved edit leaves the list as it is.
    if (!result.stored) return;
    // When a contacts source is remembered, the edit is also written back to it, matched by the
    // contact's name from before the edit.
    std::optional<std::string> source = chosenContactsSource(store_->files());
    startLoad([source, oldName = row.contact.name, edited = result.saved](
                  PhoneBookStore& store, std::vector<ContactRow>& rows,
                  const ProgressCallback& progress) {
        // The phone book keeps the edit even when the source cannot take it.
        ImportResult outcome;
        if (source) outcome.error = updateContactsSource(*source, oldName, edited).error;
        rows = store.reloadSorted(progress);
        // A source failure is reported in preference to a read problem of the store.
        if (!outcome.error) outcome.error = store.readProblem();
        return outcome;
    });
}

void PhoneBookWindow::deleteEntry() {
    if (busy()) return;
    std::vector<int> selected = selectedRows();
    if (selected.size() != 1) {
        showMessage(this, QStringLiteral("Please Select one Contact."),
                    QStringLiteral("Select Contact to Delete"));
        return;
    }
    ContactRow row = rows_[static_cast<std::size_t>(selected[0])];
    if (!MessageBoxes::ask(
            this, QStringLiteral("Delete %1 from the phone book?").arg(local(row.contact.name)),
            QStringLiteral("Delete Entry")))
        return;
    // When deleteContact returns no rows, the whole store is loaded again instead.
    startLoad([row](PhoneBookStore& store, std::vector<ContactRow>& rows, const ProgressCallback&) {
        ImportResult outcome;
        if (std::optional<std::vector<ContactRow>> left = store.deleteContact(row))
            rows = std::move(*left);
        else
            rows = store.loadAll();
        outcome.error = store.readProblem();
        return outcome;
    });
}

// Unlike edit and delete, calling does not check busy(); it only needs a finished load and one
// selected row.
void PhoneBookWindow::callNumber() {
    std::vector<int> selected = selectedRows();
    if (selected.size() != 1 || !loaded_) {
        showMessage(this, QStringLiteral("Please Select One Contact."),
                    QStringLiteral("Select Contact to Call"));
        return;
    }
    // The column comes from the last cell click, which may have been on another row than the
    // selected one.
    QString text = pickedText(selected[0], lastColumn_);
    // An empty cell picks nothing and leaves the window open.
    if (text.isEmpty()) return;
    pick(text);
}

void PhoneBookWindow::sendSms() {
    std::vector<int> selected = selectedRows();
    const QString caption = QStringLiteral("Send SMS");
    if (selected.empty()) {
        showMessage(this, QStringLiteral("Please Select at least One Contact to Send SMS."),
                    caption);
        return;
    }
    // One to three rows are accepted; each contributes its mobile number, in table order, even
    // when it is empty.
    if (selected.size() > 3) {
        showMessage(this, QStringLiteral("Please Select at most three number to Send SMS."),
                    caption);
        return;
    }
    QStringList mobiles;
    for (int row : selected) mobiles << local(rows_[static_cast<std::size_t>(row)].contact.mobile);
    if (sms_.send) sms_.send(mobiles);
}

void PhoneBookWindow::addToSms() {
    if (mode_ != PhoneBookMode::PickForSms || !loaded_) return;
    std::vector<int> selected = selectedRows();
    if (selected.empty()) {
        showMessage(this, QStringLiteral("Please Select One Contact."),
                    QStringLiteral("Add Contact to SMS List"));
        return;
    }
    // Only the topmost selected row is added.
    QString text = pickedText(selected[0], lastColumn_);
    if (!text.isEmpty()) pick(text);
}

void PhoneBookWindow::rowDoubleClicked(int row, int column) {
    if (!loaded_) return;
    // The selection is checked rather than the clicked row, so a double click that leaves nothing
    // selected is refused with a message.
    if (selectedRows().empty()) {
        showMessage(this, QStringLiteral("Please Select One Contact."),
                    mode_ == PhoneBookMode::PickForSms ? QStringLiteral("Add Contact to SMS List")
                                                       : QStringLiteral("Select Contact to Call"));
        return;
    }
    // Records the double-clicked column as if it had been clicked, so later Call and Add to SMS
    // use it too.
    cellClicked(row, column);
    QString text = pickedText(row, column);
    if (!text.isEmpty()) pick(text);
}

// Qt's own file dialog is forced because findChild can only reach the button box of that dialog,
// where the folder button is added.
std::optional<std::string> PhoneBookWindow::askForSource(QWidget* parent) {
    QFileDialog dialog(parent, QStringLiteral("Choose the Contacts Source"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(
        {QStringLiteral("vCard files (*.vcf *.vcard)"), QStringLiteral("All files (*)")});
    QString chosen;
    // A folder of vCard files is a source too: the folder shown is taken whole.
    if (auto* box = dialog.findChild<QDialogButtonBox*>()) {
        QPushButton* folder =
            box->addButton(QStringLiteral("Use This Folder"), QDialogButtonBox::ActionRole);
        // The folder button stores the directory shown and ends the dialog accepted; a selected
        // file is used only when no folder was taken.
        QObject::connect(folder, &QPushButton::clicked, &dialog, [&dialog, &chosen] {
            chosen = dialog.directory().absolutePath();
            static_cast<QDialog&>(dialog).done(QDialog::Accepted);
        });
    }
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    if (chosen.isEmpty() && !dialog.selectedFiles().isEmpty())
        chosen = dialog.selectedFiles().first();
    if (chosen.isEmpty()) return std::nullopt;
    // The path goes out in the local 8-bit encoding, as the rest of the store's text does.
    return chosen.toLocal8Bit().toStdString();
}

}  // namespace talvo
