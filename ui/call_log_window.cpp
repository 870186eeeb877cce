/*
 * Shows one of the three call lists of a CallLogStore in a table, chosen by a tab bar, and acts on
 * the selected rows. Every list shown goes through showRows, which keeps the store's rows in rows_
 * so that a table row index maps straight to the record it came from; call, deleteSelected and
 * addToPhoneBook read rows_ through selectedRows. Switching tabs clears the search without firing
 * it and reloads the whole list, while typing in the search box replaces the rows with the store's
 * matches. A call leaves through the Dial callback, and the window then closes itself.
 */
#include "ui/call_log_window.h"
#include "ui/form_widgets.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "records/phone_book_store.h"
#include "ui/contact_dialog.h"
#include "ui/message_box.h"
#include "ui/skin_title_bar.h"

namespace talvo {
namespace {

// One column of a list: its header text and its starting width in pixels.
struct Column {
    const char* header;
    int width;
};

// The columns of each list, in the order of CallLogKind.
const std::vector<Column>& columnsOf(CallLogKind kind) {
    // Indexed by the integer value of CallLogKind, so the three entries must stay in the enum's
    // order; the missed list has no Duration column, which showRows relies on when it leaves
    // column 3 out.
    static const std::vector<Column> kColumns[] = {
        {{"Serial", 75}, {"Time", 200}, {"Dialed Number", 157}, {"Duration", 100}},
        {{"Serial", 75}, {"Time", 200}, {"Received Number", 157}, {"Duration", 100}},
        {{"Serial", 120}, {"Time", 250}, {"Number", 175}},
    };
    return kColumns[static_cast<int>(kind)];
}

// Indexed like kColumns, one label per CallLogKind.
const char* searchLabelOf(CallLogKind kind) {
    static const char* const kLabels[] = {"Search in Dialed Call Number",
                                          "Search in Received Call Number",
                                          "Search in Missed Call Number"};
    return kLabels[static_cast<int>(kind)];
}

// Log texts are kept in the local 8-bit encoding, so they are converted with it; searchChanged
// encodes the search text the same way.
QString local(const std::string& text) {
    return QString::fromLocal8Bit(text);
}

// The same test as presetContact: a text starting with "+" or a digit counts as a number, anything
// else as a name; "+4412" is a number, an empty text is not.
bool isNumber(const QString& text) {
    return !text.isEmpty() && (text[0] == QLatin1Char('+') || text[0].isDigit());
}

}  // namespace

CallLogWindow::CallLogWindow(CallLogStore& callLog, std::shared_ptr<PhoneBookStore> phoneBook,
                             Dial dial, QWidget* parent)
    : SkinDialog(parent),
      callLog_(callLog),
      phoneBook_(std::move(phoneBook)),
      dial_(std::move(dial)) {
    setWindowTitle(QStringLiteral("Call Log"));
    // Modeless, so the handset window stays usable while the log is open.
    setModal(false);
    resize(660, 500);

    SkinTitleBar::attach(*this, {SkinTitleBar::kCloseId, true, true});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 14, 18, 16);

    auto* searchRow = new QHBoxLayout;
    searchLabel_ = new QLabel(this);
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("search"));
    searchLabel_->setBuddy(search_);
    searchRow->addWidget(searchLabel_);
    searchRow->addWidget(search_, 1);
    layout->addLayout(searchRow);

    tabs_ = new QTabBar(this);
    tabs_->setAccessibleName(QStringLiteral("Call lists"));
    tabs_->addTab(QStringLiteral("Dialed"));
    tabs_->addTab(QStringLiteral("Received"));
    tabs_->addTab(QStringLiteral("Missed"));
    layout->addWidget(tabs_);

    list_ = new QTableWidget(this);
    list_->setObjectName(QStringLiteral("calls"));
    list_->setAccessibleName(QStringLiteral("Calls"));
    list_->verticalHeader()->hide();
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows can be selected for Delete Selected; call and addToPhoneBook refuse any
    // selection that is not exactly one row.
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Cells are read-only, so a double click calls instead of starting an edit.
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setShowGrid(true);
    layout->addWidget(list_, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(newCaptionButton(this, QStringLiteral("Call"), QStringLiteral("call")));
    buttons->addWidget(
        newCaptionButton(this, QStringLiteral("Delete All"), QStringLiteral("deleteAll")));
    buttons->addWidget(newCaptionButton(this, QStringLiteral("Delete Selected"),
                                        QStringLiteral("deleteSelected")));
    buttons->addWidget(newCaptionButton(this, QStringLiteral("Add to Phone Book"),
                                        QStringLiteral("addToPhoneBook")));
    buttons->addStretch(1);
    buttons->addWidget(newCaptionButton(this, QStringLiteral("Close"), QStringLiteral("close")));
    layout->addLayout(buttons);

    // The buttons are found again by the object names given just above, so those names and these
    // lookups must agree.
    connect(button(QStringLiteral("call")), &QPushButton::clicked, this, &CallLogWindow::call);
    connect(button(QStringLiteral("deleteAll")), &QPushButton::clicked, this,
            &CallLogWindow::deleteAll);
    connect(button(QStringLiteral("deleteSelected")), &QPushButton::clicked, this,
            &CallLogWindow::deleteSelected);
    connect(button(QStringLiteral("addToPhoneBook")), &QPushButton::clicked, this,
            &CallLogWindow::addToPhoneBook);
    connect(button(QStringLiteral("close")), &QPushButton::clicked, this, &QWidget::close);
    // The row and column arguments are dropped; call works on the current selection, which the
    // double click has just set.
    connect(list_, &QTableWidget::cellDoubleClicked, this, [this] { call(); });
    connect(search_, &QLineEdit::textChanged, this, &CallLogWindow::searchChanged);
    // The tab order Dialed, Received, Missed must match CallLogKind, because showKind turns the
    // tab index straight into the kind.
    connect(tabs_, &QTabBar::currentChanged, this, &CallLogWindow::showKind);

    // The tabs were added before this connection was made, so the first list is shown here by
    // hand.
    showKind(0);
}

QPushButton* CallLogWindow::button(const QString& name) const {
    return findChild<QPushButton*>(name);
}

void CallLogWindow::showKind(int tab) {
    // Clamped so that -1 (what a tab bar reports with no current tab) or any index past the third
    // still picks a valid kind; -1 gives Dialed.
    kind_ = static_cast<CallLogKind>(std::clamp(tab, 0, 2));
    searchLabel_->setText(QString::fromLatin1(searchLabelOf(kind_)));
    // A new list is shown whole: the search of the last one ends with it.
    {
        // Blocked so that clearing does not fire searchChanged, which would load a search result
        // just before the full list below.
        QSignalBlocker quiet(search_);
        search_->clear();
    }
    const std::vector<Column>& columns = columnsOf(kind_);
    list_->setRowCount(0);
    list_->setColumnCount(static_cast<int>(columns.size()));
    QStringList headers;
    for (const Column& column : columns) headers << QString::fromLatin1(column.header);
    list_->setHorizontalHeaderLabels(headers);
    for (int i = 0; i < static_cast<int>(columns.size()); ++i)
        list_->setColumnWidth(i, columns[static_cast<std::size_t>(i)].width);
    // A log left by another user shows why it is empty.
    if (std::optional<std::string> problem = callLog_.readProblem(kind_))
        MessageBoxes::show(this, QString::fromStdString(*problem), QStringLiteral("File Error"),
                           MessageIcon::Stop, false);
    // The whole list, since the search was just cleared.
    showRows(callLog_.loadList(kind_));
}

void CallLogWindow::searchChanged(const QString& text) {
    // Each change of the text asks the store again, with the text encoded like the stored texts.
    showRows(callLog_.searchList(kind_, text.toLocal8Bit().toStdString()));
}

void CallLogWindow::showRows(std::vector<CallLogRow> rows) {
    // Table row i is rows_[i] from here on; the indices from selectedRows depend on it.
    rows_ = std::move(rows);
    // Only the dialed and received lists have a fourth column for the duration.
    bool withDuration = kind_ != CallLogKind::Missed;
    // clearContents deletes the old items; each new item passed to setItem then belongs to the
    // table.
    list_->clearContents();
    list_->setRowCount(static_cast<int>(rows_.size()));
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
        const CallLogRow& row = rows_[static_cast<std::size_t>(i)];
        list_->setItem(i, 0, new QTableWidgetItem(QString::number(row.serial)));
        list_->setItem(i, 1, new QTableWidgetItem(local(row.time)));
        list_->setItem(i, 2, new QTableWidgetItem(local(row.nameOrNumber)));
        if (withDuration) list_->setItem(i, 3, new QTableWidgetItem(local(row.duration)));
    }
}

std::vector<int> CallLogWindow::selectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : list_->selectionModel()->selectedRows())
        rows.push_back(index.row());
    // Sorted so that the store gets the chosen rows in table order, whatever order they were
    // clicked in.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CallLogWindow::call() {
    std::vector<int> selected = selectedRows();
    // Exactly one row; none or several shows the message and dials nothing.
    if (selected.size() != 1) {
        MessageBoxes::show(this, QStringLiteral("Please Select One Contact."),
                           QStringLiteral("Select Contact to Call"), MessageIcon::Stop);
        return;
    }
    const CallLogRow& row = rows_[static_cast<std::size_t>(selected[0])];
    QString number = local(row.nameOrNumber);
    // A row shows a contact's name instead of the number: the record gives the number back.
    if (!isNumber(number)) {
        // Looked up by the text shown; when the store has no record for it nothing is dialed and
        // the window stays open.
        std::optional<CallLogEntry> record = callLog_.recordForRow(kind_, row.nameOrNumber);
        if (!record) return;
        number = local(record->number);
    }
    // Without a Dial callback the window still closes.
    if (dial_) dial_(number);
    close();
}

void CallLogWindow::deleteSelected() {
    std::vector<int> selected = selectedRows();
    if (selected.empty()) {
        MessageBoxes::show(this, QStringLiteral("Please Select at least One Contact to delete."),
                           QStringLiteral("Delete Number"), MessageIcon::Stop);
        return;
    }
    std::vector<CallLogRow> chosen;
    // The chosen rows are copied before the store changes, as rows_ is replaced right after.
    for (int i : selected) chosen.push_back(rows_[static_cast<std::size_t>(i)]);
    callLog_.deleteSelected(kind_, chosen);
    // The list shown is rebuilt from the store: the whole list, or the search results again while
    // a search is in force, so the deleted rows drop out of either.
    if (search_->text().isEmpty())
        showRows(callLog_.loadList(kind_));
    else
        searchChanged(search_->text());
}

void CallLogWindow::deleteAll() {
    callLog_.deleteAll(kind_);
    // An empty table is shown without asking the store again.
    showRows({});
}

void CallLogWindow::addToPhoneBook() {
    std::vector<int> selected = selectedRows();
    if (selected.size() != 1) {
        MessageBoxes::show(this, QStringLiteral("Please Select One Contact to add phone book."),
                           QStringLiteral("Add to Phone Book"), MessageIcon::Stop);
        return;
    }
    // A row may show a name or a number; presetContact puts a number in the mobile field and
    // anything else in the name field.
    QString text = local(rows_[static_cast<std::size_t>(selected[0])].nameOrNumber);
    // The phone book is reloaded only when the dialog stored a contact; a cancel leaves it as it
    // was.
    if (saveWithContactDialog(this, *phoneBook_, ContactDialogUse::Preset, presetContact(text))
            .stored)
        phoneBook_->reloadSorted();
}

}  // namespace talvo
