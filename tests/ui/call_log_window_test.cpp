// The call-log window's handlers on the offscreen platform: the three lists, search, calling
// back (through the record behind a contact's name), deletion and adding to the phone book.
#include "ui/call_log_window.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>

#include "records/phone_book_store.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/contact_windows.h"

namespace talvo {
namespace {

using test::ContactDialogScript;

// Checks CallLogWindow against a CallLogStore kept in a temporary record directory. The fixture
// logs two dialed calls, one received call and two missed calls. The store's clock reads the
// fixture's tick and utc fields, so every entry gets a known time and duration, and its name
// lookup turns one number into a contact name. Tests open the window over that store, a phone book
// store on the same files, and a callback that collects dialed numbers. They switch tabs, type
// searches, select rows and click buttons found by object name, then check rows(), the store, the
// collected messages and the dialed numbers.
class CallLogWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::ensureUiApp();
        // Dialed, oldest first: 0171 (Anna's), then 555; one received call; two missed.
        call(false, "0171", 65);
        call(false, "555", 0);
        call(true, "+4930", 5);
        missed("0171");
        missed("+99");
    }

    void call(bool incoming, const std::string& number, long seconds) {
        // The duration is the tick difference between connect and end, and the time comes from
        // utc. For example, 65 seconds advances tick by 65000 and is shown as "1:05 ".
        log.logConnected(number);
        tick += seconds * 1000;
        log.logCallEnd(6, incoming, number);
        // Each entry is logged a minute after the previous one, so no two entries share a time.
        utc += 60;
    }
    void missed(const std::string& number) {
        // A missed call has no logConnected before it, so it is never timed.
        log.logCallEnd(8, true, number);
        utc += 60;
    }

    std::unique_ptr<CallLogWindow> open() {
        // The window gets a PhoneBookStore on the same files, so contacts it adds can be read back
        // through another store.
        auto window = std::make_unique<CallLogWindow>(
            log, std::make_shared<PhoneBookStore>(files),
            [this](const QString& number) { dialed.push_back(number); });
        window->show();
        return window;
    }

    std::vector<std::string> shown(const CallLogWindow& window) {
        std::vector<std::string> texts;
        for (const CallLogRow& row : window.rows())
            texts.push_back(std::to_string(row.serial) + " " + row.nameOrNumber);
        return texts;
    }

    void select(CallLogWindow& window, std::initializer_list<int> rows) {
        // Whole rows are selected. An empty list leaves nothing selected.
        window.list()->clearSelection();
        for (int row : rows)
            window.list()->selectionModel()->select(
                window.list()->model()->index(row, 0),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    test::TempDir home;
    RecordFiles files{home.prefix()};
    // The tick is in milliseconds, which is why call() multiplies seconds by 1000.
    long tick = 1000;
    std::time_t utc = 1349168707;  // 9:5:7, 2012-10-2
    CallLogStore log{files,
                     [](std::string_view number) {
                         // Only this one number has a contact name. Every other number shows as
                         // itself.
                         return number == "0171" ? std::string("Anna") : std::string();
                     },
                     CallLogClock{[this] { return tick; }, [this] { return utc; }}};
    // Collects the message boxes the window shows, as title and text pairs.
    test::MessageLog messages;
    std::vector<QString> dialed;
};

TEST_F(CallLogWindowTest, EachTabShowsItsListWithItsColumnsAndSearchLabel) {
    auto window = open();
    EXPECT_EQ(window->windowTitle(), "Call Log");
    struct Case {
        int tab;
        const char* label;
        QStringList headers;
        std::vector<int> widths;
        std::vector<std::string> rows;
    };
    // The rows come newest first, so the number logged last is serial 1. Tab 0 is visited last, so
    // the searches below run on the dialed list.
    const Case cases[] = {
        {1,
         "Search in Received Call Number",
         {"Serial", "Time", "Received Number", "Duration"},
         {75, 200, 157, 100},
         {"1 +4930"}},
        {2,
         "Search in Missed Call Number",
         {"Serial", "Time", "Number"},
         {120, 250, 175},
         {"1 +99", "2 Anna"}},
        {0,
         "Search in Dialed Call Number",
         {"Serial", "Time", "Dialed Number", "Duration"},
         {75, 200, 157, 100},
         {"1 555", "2 Anna"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A search on the list before does not carry over.
        window->searchEdit()->setText(QStringLiteral("no such text"));
        window->tabs()->setCurrentIndex(c.tab);
        EXPECT_EQ(window->kind(), static_cast<CallLogKind>(c.tab));
        EXPECT_EQ(window->searchLabel()->text(), c.label);
        EXPECT_TRUE(window->searchEdit()->text().isEmpty());
        ASSERT_EQ(window->list()->columnCount(), c.headers.size());
        for (int i = 0; i < c.headers.size(); ++i) {
            EXPECT_EQ(window->list()->horizontalHeaderItem(i)->text(), c.headers[i]);
            EXPECT_EQ(window->list()->columnWidth(i), c.widths[static_cast<std::size_t>(i)]);
        }
        EXPECT_EQ(shown(*window), c.rows);
    }
    // Row 1 is the contact's dialed call, with a duration of 65 seconds. The duration text ends
    // with a space.
    EXPECT_EQ(window->list()->item(1, 3)->text(), "1:05 ");
    // The time and the duration are searched, not the name.
    window->searchEdit()->setText(QStringLiteral("1:05"));
    EXPECT_EQ(shown(*window), (std::vector<std::string>{"1 Anna"}));
    window->searchEdit()->setText(QStringLiteral("Anna"));
    EXPECT_TRUE(shown(*window).empty());
    // Both dialed rows match through their time column.
    window->searchEdit()->setText(QStringLiteral("2012"));
    EXPECT_EQ(shown(*window).size(), 2u);
}

TEST_F(CallLogWindowTest, CallingARowDialsItsNumberAndClosesTheWindow) {
    struct Case {
        const char* why;
        int tab;
        int row;
        bool doubleClick;
        const char* number;
    };
    // A row shown by name dials the number stored in its record, not the name.
    const Case cases[] = {
        {"a number row", 0, 0, false, "555"},
        {"a contact's row dials the number of its record", 0, 1, false, "0171"},
        {"a missed call from a contact, by double-click", 2, 1, true, "0171"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        dialed.clear();
        auto window = open();
        window->tabs()->setCurrentIndex(c.tab);
        select(*window, {c.row});
        if (c.doubleClick)
            emit window->list()->cellDoubleClicked(c.row, 2);
        else
            window->button(QStringLiteral("call"))->click();
        EXPECT_EQ(dialed, std::vector<QString>{QString::fromLatin1(c.number)});
        // Calling a row also closes the window.
        EXPECT_FALSE(window->isVisible());
    }
}

TEST_F(CallLogWindowTest, ButtonsWithoutTheRightSelectionSaySo) {
    auto window = open();
    // Call and Add to Phone Book need exactly one selected row, so two rows are refused. Delete
    // needs at least one, so an empty selection is refused. Nothing is dialed or deleted.
    select(*window, {0, 1});
    window->button(QStringLiteral("call"))->click();
    window->button(QStringLiteral("addToPhoneBook"))->click();
    select(*window, {});
    window->button(QStringLiteral("deleteSelected"))->click();
    EXPECT_EQ(messages.messages,
              (test::Messages{{"Please Select One Contact.", "Select Contact to Call"},
                              {"Please Select One Contact to add phone book.", "Add to Phone Book"},
                              {"Please Select at least One Contact to delete.", "Delete Number"}}));
    EXPECT_TRUE(dialed.empty());
    EXPECT_EQ(log.loadList(CallLogKind::Dialed).size(), 2u);
}

TEST_F(CallLogWindowTest, DeletingRemovesTheSelectedRowsOrTheWholeList) {
    auto window = open();
    select(*window, {1});  // Anna's call, shown by name
    window->button(QStringLiteral("deleteSelected"))->click();
    // The record behind the row shown by name is removed, and the remaining row is renumbered as
    // serial 1.
    EXPECT_EQ(shown(*window), (std::vector<std::string>{"1 555"}));
    EXPECT_EQ(log.loadList(CallLogKind::Dialed).size(), 1u);

    window->tabs()->setCurrentIndex(2);
    // Delete All on the missed tab empties only the missed list.
    window->button(QStringLiteral("deleteAll"))->click();
    EXPECT_EQ(window->list()->rowCount(), 0);
    EXPECT_TRUE(log.loadList(CallLogKind::Missed).empty());
    EXPECT_EQ(log.loadList(CallLogKind::Dialed).size(), 1u);
}

TEST_F(CallLogWindowTest, AddToPhoneBookPresetsTheNumberOrTheName) {
    PhoneBookStore book(files);
    auto window = open();
    select(*window, {0});  // 555
    {
        // A row shown as a number presets only the number field. The scripted answer adds a name
        // and keeps that number.
        ContactDialogScript script({{{"Sam", "", "", "555"}}});
        window->button(QStringLiteral("addToPhoneBook"))->click();
        EXPECT_EQ(script.shown, (std::vector<Contact>{Contact{"", "", "", "555"}}));
    }
    select(*window, {1});  // Anna
    {
        // A contact that fails validation: the dialog opens again with what was typed; then
        // cancelled.
        ContactDialogScript script({{{"Anna", "", "", ""}}, {{"", "", "", ""}, false}});
        window->button(QStringLiteral("addToPhoneBook"))->click();
        EXPECT_EQ(script.shown,
                  (std::vector<Contact>{Contact{"Anna", "", "", ""}, Contact{"Anna", "", "", ""}}));
    }
    // Only the first, valid contact was stored.
    std::vector<ContactRow> rows = book.loadAll();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].contact, (Contact{"Sam", "", "", "555"}));
    EXPECT_EQ(messages.messages,
              (test::Messages{{"Mobile Number must not be empty", "Business Number"}}));
}

}  // namespace
}  // namespace talvo
