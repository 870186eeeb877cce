// The phone-book window's handlers on the offscreen platform: loading with progress, search,
// the contact dialog's three outcomes, deletion, calling, and the contacts source.
#include "ui/phone_book_window.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "records/contacts_source.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/contact_windows.h"

namespace talvo {
namespace {

using test::ContactAnswer;
using test::ContactDialogScript;

// Gathers the names in row order, so one vector comparison checks both which contacts are present
// and how they are ordered.
std::vector<std::string> namesOf(const std::vector<ContactRow>& rows) {
    std::vector<std::string> names;
    for (const ContactRow& row : rows) names.push_back(row.contact.name);
    return names;
}

// Each test gets a fresh temporary home, a store over its record files that the window shares, a
// log of message boxes, and records of what was dialled and how often the source chooser ran.
class PhoneBookWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The UI application has to exist before any widget is built, whether in open() or in a
        // test body.
        test::ensureUiApp();
        // Written out of order: the window sorts the file when it opens.
        for (const Contact& c :
             {Contact{"zed", "", "", "0199"}, Contact{"Anna", "021-1", "", "0171"},
              Contact{"bob", "022-2", "0213", "0172"}})
            EXPECT_EQ(store.addContact(c).outcome, SaveOutcome::Saved);
    }

    // The chooser reads `chosen` only when it is called, so a test may set it after open(). Each
    // call also increments `asked`. The wait makes every test start from a list that has finished
    // loading and sorting.
    std::unique_ptr<PhoneBookWindow> open() {
        auto window = std::make_unique<PhoneBookWindow>(
            shared, [this](const QString& number) { dialed.push_back(number); });
        window->setSourceChooser([this](QWidget*) -> std::optional<std::string> {
            ++asked;
            return chosen;
        });
        window->show();
        EXPECT_TRUE(test::waitUntil([&] { return window->loaded() && !window->busy(); }));
        return window;
    }

    // Selecting the row is not enough on its own: the window takes the number to call from the
    // last clicked column, so the click is sent as well.
    void select(PhoneBookWindow& window, int row, int column) {
        window.list()->selectRow(row);
        window.cellClicked(row, column);
    }

    // The ASSERT here only returns from this helper, so a test that times out still runs its
    // remaining checks, and they fail.
    void waitIdle(PhoneBookWindow& window) {
        ASSERT_TRUE(test::waitUntil([&] { return window.loaded() && !window.busy(); }));
    }

    // Declared before `files`, so the directory exists before the record files take its prefix.
    test::TempDir home;
    RecordFiles files{home.prefix()};
    std::shared_ptr<PhoneBookStore> shared = std::make_shared<PhoneBookStore>(files);
    // An alias for the same store the window holds, so contacts a test adds are seen by the next
    // window that loads.
    PhoneBookStore& store = *shared;
    test::MessageLog log;
    std::vector<QString> dialed;
    // Left empty, the chooser picks nothing and a sync does not start.
    std::optional<std::string> chosen;
    int asked = 0;
};

TEST_F(PhoneBookWindowTest, OpensSortedWithItsProgressAndSearchesOnlyOnceLoaded) {
    // Built directly, with no dial callback and no wait, so the state before the first load ends
    // can be checked.
    PhoneBookWindow window(shared, {});
    EXPECT_EQ(window.windowTitle(), "Phone Book");
    // Until the first load ends, the search field changes nothing.
    window.searchChanged(QStringLiteral("bob"));
    EXPECT_EQ(window.list()->rowCount(), 0);
    EXPECT_FALSE(window.loaded());
    ASSERT_TRUE(test::waitUntil([&] { return window.loaded(); }));

    // Loaded in name order rather than in the order SetUp wrote them: "zed" was written first.
    EXPECT_EQ(namesOf(window.rows()), (std::vector<std::string>{"Anna", "bob", "zed"}));
    // Row 1 is bob, and column 3 is the mobile number. The columns are name, business, home and
    // mobile, as the call test's cases show.
    EXPECT_EQ(window.list()->item(1, 3)->text(), "0172");
    EXPECT_EQ(window.list()->horizontalHeaderItem(1)->text(), "Business Phone");
    EXPECT_EQ(window.list()->columnWidth(0), 200);
    // The status line keeps the load's last text, with the bar full and the label at 100 %.
    EXPECT_EQ(window.statusLabel()->text(), "Loading contact from file");
    EXPECT_EQ(window.percentLabel()->text(), "100 %");
    EXPECT_EQ(window.progressBar()->value(), window.progressBar()->maximum());
    // The file now holds the same order, serials equal to positions.
    std::vector<ContactRow> rows = store.loadAll();
    EXPECT_EQ(namesOf(rows), (std::vector<std::string>{"Anna", "bob", "zed"}));
    // Positions count from 1, so the third contact is at position 3.
    EXPECT_EQ(rows[2].position, 3);

    // Search matches inside the numbers: "02" is in Anna's "021-1" and bob's "022-2", but not in
    // anything zed has.
    window.searchEdit()->setText(QStringLiteral("02"));
    EXPECT_EQ(namesOf(window.rows()), (std::vector<std::string>{"Anna", "bob"}));
    // A search leaves its own text on the status line.
    EXPECT_EQ(window.statusLabel()->text(), "Loading...please wait..");
    window.searchEdit()->clear();
    EXPECT_EQ(window.rows().size(), 3u);
}

TEST_F(PhoneBookWindowTest, PickingACellCallsItsNumberAndClosesTheWindow) {
    struct Case {
        const char* why;
        int column;
        const char* expected;  // nullptr: nothing is called and the window stays
    };
    // Every case uses row 1, bob, whose numbers are business "022-2", home "0213" and mobile
    // "0172".
    const Case cases[] = {
        {"the name column stands for the business number", 0, "022-2"},
        {"the home number", 2, "0213"},
        {"the mobile number", 3, "0172"},
    };
    for (const Case& c : cases) {
        // The same pick is tried by double-click and by the Call button. Each pass opens a new
        // window, because a call hides it.
        for (bool doubleClick : {true, false}) {
            SCOPED_TRACE(std::string(c.why) + (doubleClick ? " (double-click)" : " (Call)"));
            // Cleared each pass so the check sees exactly one number.
            dialed.clear();
            auto window = open();
            select(*window, 1, c.column);
            if (doubleClick)
                window->rowDoubleClicked(1, c.column);
            else
                window->button(QStringLiteral("call"))->click();
            EXPECT_EQ(dialed, std::vector<QString>{QString::fromLatin1(c.expected)});
            EXPECT_FALSE(window->isVisible());
        }
    }
    // An empty cell calls nothing and leaves the window open.
    dialed.clear();
    auto window = open();
    // Anna's home cell (row 0, column 2) is empty.
    select(*window, 0, 2);
    window->rowDoubleClicked(0, 2);
    EXPECT_TRUE(dialed.empty());
    EXPECT_TRUE(window->isVisible());
}

TEST_F(PhoneBookWindowTest, ButtonsWithoutTheRightSelectionSaySo) {
    auto window = open();
    window->button(QStringLiteral("edit"))->click();
    window->button(QStringLiteral("delete"))->click();
    window->button(QStringLiteral("call"))->click();
    // Edit needs exactly one row, so selecting all three rows is refused as well.
    window->list()->selectAll();
    window->button(QStringLiteral("edit"))->click();
    window->list()->clearSelection();
    // A double-click with no selection is treated like Call with nothing selected. The Call texts
    // write "One" with a capital, unlike Edit and Delete.
    window->rowDoubleClicked(0, 0);
    EXPECT_EQ(log.messages,
              (test::Messages{{"Please Select one Contact.", "Select Contact to Edit"},
                              {"Please Select one Contact.", "Select Contact to Delete"},
                              {"Please Select One Contact.", "Select Contact to Call"},
                              {"Please Select one Contact.", "Select Contact to Edit"},
                              {"Please Select One Contact.", "Select Contact to Call"}}));
    EXPECT_TRUE(dialed.empty());
}

TEST_F(PhoneBookWindowTest, AddingValidatesReopensWithTheTextsAndRefusesADuplicateMobile) {
    auto window = open();
    {
        // A mobile number another contact has is refused too; the form stays filled and is
        // cancelled.
        ContactDialogScript script({{{"", "031", "", ""}},
                                    {{"Carl", "031", "", ""}},
                                    {{"Carl", "031", "", "0171"}},
                                    {{"Carl", "031", "", "0171"}, false}});
        window->addEntry();
        // The save runs while the window is busy, so the checks wait for it to become idle.
        waitIdle(*window);
        EXPECT_TRUE(script.finished());
        // Each retry opens with what was typed before.
        EXPECT_EQ(script.shown, (std::vector<Contact>{Contact{}, Contact{"", "031", "", ""},
                                                      Contact{"Carl", "031", "", ""},
                                                      Contact{"Carl", "031", "", "0171"}}));
    }
    // The missing-mobile message carries the title "Business Number", and it appears once for each
    // of the two forms without a mobile.
    EXPECT_EQ(log.messages,
              (test::Messages{{"Name must not be empty", "Contact Name"},
                              {"Mobile Number must not be empty", "Business Number"},
                              {"Mobile Number must not be empty", "Business Number"},
                              {"Contact with this number already exists.", "Duplicate Entry"}}));
    // The refused and cancelled forms wrote nothing: the file still holds three contacts.
    EXPECT_EQ(store.loadAll().size(), 3u);

    log.messages.clear();
    {
        ContactDialogScript script({{{"Carl", "031", "", "0100"}}});
        window->addEntry();
        waitIdle(*window);
    }
    EXPECT_TRUE(log.messages.empty());
    // Carl falls between bob and zed, so the sort ignores case. By byte order, "Carl" would come
    // before "bob".
    EXPECT_EQ(namesOf(window->rows()), (std::vector<std::string>{"Anna", "bob", "Carl", "zed"}));
    EXPECT_EQ(namesOf(store.loadAll()), namesOf(window->rows()));
}

TEST_F(PhoneBookWindowTest, EditingDuringASearchRewritesTheChosenRecordAndSearchesAgain) {
    // Two contacts share a name: the edit must reach the one chosen, not the first of them.
    ASSERT_EQ(store.addContact({"bob", "", "", "0555"}).outcome, SaveOutcome::Saved);
    auto window = open();
    window->searchEdit()->setText(QStringLiteral("bob"));
    ASSERT_EQ(window->rows().size(), 2u);
    // The order of the two bobs is not assumed; the row to edit is found by its mobile number.
    int chosenRow = window->rows()[0].contact.mobile == "0555" ? 0 : 1;
    select(*window, chosenRow, 0);
    {
        // A failed validation reopens the edit with the texts typed.
        ContactDialogScript script({{{"bobby", "", "", ""}}, {{"bobby", "", "", "0556"}}});
        window->editEntry();
        waitIdle(*window);
        // The first form opens with the chosen record's own fields.
        EXPECT_EQ(script.shown[0], (Contact{"bob", "", "", "0555"}));
        EXPECT_EQ(script.shown[1], (Contact{"bobby", "", "", ""}));
    }
    EXPECT_EQ(log.messages,
              (test::Messages{{"Mobile Number must not be empty", "Business Number"}}));
    // The search is run again after the edit: "bob" now matches both "bob" and "bobby".
    EXPECT_EQ(namesOf(window->rows()), (std::vector<std::string>{"bob", "bobby"}));
    std::vector<ContactRow> all = store.loadAll();
    EXPECT_EQ(namesOf(all), (std::vector<std::string>{"Anna", "bob", "bobby", "zed"}));
    // The other bob keeps "0172"; only the chosen record changed.
    EXPECT_EQ(all[1].contact.mobile, "0172");
    EXPECT_EQ(all[2].contact.mobile, "0556");
}

TEST_F(PhoneBookWindowTest, DeletingDropsTheSelectedContactOnly) {
    // Two records without a business number: deleting one keeps the other.
    auto window = open();
    select(*window, 2, 0);  // zed
    window->button(QStringLiteral("delete"))->click();
    waitIdle(*window);
    // Zed has no business number, and removing it takes only that row.
    EXPECT_EQ(namesOf(window->rows()), (std::vector<std::string>{"Anna", "bob"}));
    // Added behind the window's back, so a new window is opened to load them.
    ASSERT_EQ(store.addContact({"Dora", "", "", "0300"}).outcome, SaveOutcome::Saved);
    ASSERT_EQ(store.addContact({"Eve", "", "", "0400"}).outcome, SaveOutcome::Saved);
    window = open();
    // After sorting, the rows are Anna, bob, Dora, Eve, so row 2 is Dora. Eve also has no business
    // number and must survive.
    select(*window, 2, 0);  // Dora
    window->button(QStringLiteral("delete"))->click();
    waitIdle(*window);
    EXPECT_EQ(namesOf(window->rows()), (std::vector<std::string>{"Anna", "bob", "Eve"}));
    EXPECT_EQ(namesOf(store.loadAll()), namesOf(window->rows()));
}

class PhoneBookSourceTest : public PhoneBookWindowTest {
  protected:
    // Each card carries a NOTE line the phone book does not show. Comparing the whole file later
    // proves the write-back keeps it.
    std::string card(const std::string& name, const std::string& mobile) {
        return "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + name +
               "\r\nNOTE:kept\r\nTEL;TYPE=cell:" + mobile + "\r\nEND:VCARD\r\n";
    }
    std::string readText(const std::string& path) {
        // Binary mode keeps the CRLF endings, so the texts compare byte for byte.
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    test::TempDir sources;
};

TEST_F(PhoneBookSourceTest, SyncAsksForTheSourceOnceAndEditsGoBackToTheCard) {
    std::string path = sources.prefix() + "contacts.vcf";
    // Anna is already in the book with the same mobile. Only Cleo is new.
    std::ofstream(path, std::ios::binary) << card("Anna", "0171") << card("Cleo", "0333");
    auto window = open();
    chosen = path;
    window->button(QStringLiteral("sync"))->click();
    // The import runs in the background, so the window is busy right after the click.
    EXPECT_TRUE(window->busy());
    waitIdle(*window);
    // Four rows, not five: Anna from the card did not add a second Anna.
    EXPECT_EQ(namesOf(window->rows()), (std::vector<std::string>{"Anna", "bob", "Cleo", "zed"}));
    EXPECT_EQ(window->statusLabel()->text(), "Loading contact from Contacts");
    EXPECT_EQ(window->percentLabel()->text(), "100 %");
    // Remembered in the record files, so the second sync below does not ask again.
    EXPECT_EQ(chosenContactsSource(files), path);
    window->button(QStringLiteral("sync"))->click();
    waitIdle(*window);
    // The remembered path was used, so the chooser still ran only once.
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(log.messages.empty());

    select(*window, 2, 0);  // Cleo
    {
        ContactDialogScript script({{{"Cleo Cole", "", "", "0334"}}});
        window->editEntry();
        waitIdle(*window);
    }
    // Only Cleo's card changed, in place, and its NOTE line remained.
    EXPECT_EQ(readText(path), card("Anna", "0171") + card("Cleo Cole", "0334"));

    // A source that cannot be written keeps the phone book's edit and says so.
    ::chmod(path.c_str(), 0444);
    select(*window, 2, 0);
    {
        ContactDialogScript script({{{"Cleo Cole", "", "", "0335"}}});
        window->editEntry();
        waitIdle(*window);
    }
    EXPECT_EQ(log.messages, (test::Messages{{"Unable to write the contact back to the contacts "
                                             "source.",
                                             "Contacts Error"}}));
    // The phone book keeps the new number even though the card still holds "0334".
    EXPECT_EQ(window->rows()[2].contact.mobile, "0335");
    EXPECT_EQ(readText(path), card("Anna", "0171") + card("Cleo Cole", "0334"));
}

TEST_F(PhoneBookSourceTest, ALargeImportMovesTheProgressBarWhileTheWindowRuns) {
    std::string path = sources.prefix() + "many.vcf";
    {
        std::ofstream out(path, std::ios::binary);
        for (int i = 0; i < 10000; ++i)
            out << card("Person " + std::to_string(i), std::to_string(700000 + i));
    }
    auto window = open();
    chosen = path;
    // Only values shown while the import is still busy are recorded, so the final value set after
    // it ends does not count.
    std::vector<int> seenWhileBusy;
    QObject::connect(window->progressBar(), &QProgressBar::valueChanged, window.get(),
                     [&](int value) {
                         if (window->busy()) seenWhileBusy.push_back(value);
                     });
    window->button(QStringLiteral("sync"))->click();
    waitIdle(*window);
    // 3 contacts from SetUp plus 10000 imported ones.
    EXPECT_EQ(window->rows().size(), 10003u);
    // The bar moved in steps, through the cards, while the import ran on its own thread.
    std::vector<int> cardSteps;
    // Values up to 3 are left out, so what remains is the progress through the 10000 cards.
    for (int value : seenWhileBusy)
        if (value > 3) cardSteps.push_back(value);
    // More than three steps means the bar moved during the import, not only at its end.
    EXPECT_GT(cardSteps.size(), 3u);
    EXPECT_TRUE(std::is_sorted(cardSteps.begin(), cardSteps.end()));
    EXPECT_EQ(cardSteps.back(), 10000);
    EXPECT_EQ(window->percentLabel()->text(), "100 %");
}

TEST_F(PhoneBookSourceTest, NoSourceChosenChangesNothingAndAnUnreadableOneSaysSo) {
    auto window = open();
    window->button(QStringLiteral("sync"))->click();
    // The chooser returned nothing, so no import started.
    EXPECT_FALSE(window->busy());
    EXPECT_EQ(asked, 1);
    chosen = sources.prefix() + "missing.vcf";
    window->button(QStringLiteral("sync"))->click();
    waitIdle(*window);
    EXPECT_EQ(log.messages,
              (test::Messages{{"Unable to read the contacts source.", "Contacts Error"}}));
    // The failed read left the three contacts as they were.
    EXPECT_EQ(window->rows().size(), 3u);
    // The unreadable source is not kept: the next sync asks again.
    EXPECT_EQ(chosenContactsSource(files), std::nullopt);
    chosen.reset();
    window->button(QStringLiteral("sync"))->click();
    // One ask for each of the three clicks: the first returned nothing, the second gave a path
    // that was not remembered, and the third asked again.
    EXPECT_EQ(asked, 3);
}

TEST_F(PhoneBookWindowTest, WhileBusyTheButtonsWait) {
    auto window = open();
    chosen = home.prefix() + "none.vcf";
    // With the source already remembered, the click starts the import without asking and fails
    // only once it tries to read.
    rememberContactsSource(files, *chosen);
    window->button(QStringLiteral("sync"))->click();
    ASSERT_TRUE(window->busy());
    // Nothing selected: idle, these would each show a message.
    window->button(QStringLiteral("edit"))->click();
    window->button(QStringLiteral("delete"))->click();
    waitIdle(*window);
    EXPECT_EQ(log.messages,
              (test::Messages{{"Unable to read the contacts source.", "Contacts Error"}}));
}

TEST_F(PhoneBookWindowTest, SendSmsHandsOverTheMobilesOfOneToThreeContacts) {
    EXPECT_EQ(store.addContact(Contact{"Dora", "", "", "0174"}).outcome, SaveOutcome::Saved);
    std::vector<QStringList> handedOver;
    auto window = open();
    // The first link receives the list of numbers. The second, for picks in SMS mode, is left
    // empty.
    window->setSmsLinks({[&](const QStringList& numbers) { handedOver.push_back(numbers); }, {}});
    // Anna, bob, Dora, zed: the mobile column, whatever cell was clicked last.
    window->button(QStringLiteral("sendSms"))->click();
    window->list()->selectAll();
    window->button(QStringLiteral("sendSms"))->click();
    EXPECT_EQ(log.messages,
              (test::Messages{{"Please Select at least One Contact to Send SMS.", "Send SMS"},
                              {"Please Select at most three number to Send SMS.", "Send SMS"}}));
    EXPECT_TRUE(handedOver.empty());
    window->list()->clearSelection();
    // Rows 1 and 3 are bob and zed.
    window->list()->selectionModel()->select(
        window->list()->model()->index(1, 0),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    window->list()->selectionModel()->select(
        window->list()->model()->index(3, 0),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The last click is on a business number, yet their mobiles are handed over.
    window->cellClicked(3, 1);
    window->button(QStringLiteral("sendSms"))->click();
    EXPECT_EQ(handedOver, (std::vector<QStringList>{{"0172", "0199"}}));
    EXPECT_TRUE(window->isVisible()) << "the phone book stays open beside the compose window";
    EXPECT_TRUE(dialed.empty());
}

TEST_F(PhoneBookWindowTest, InSmsModeAPickAddsTheNumberInsteadOfCallingIt) {
    std::vector<QString> added;
    auto openForSms = [&] {
        auto window = open();
        // The second link receives a single picked number.
        window->setSmsLinks({{}, [&](const QString& number) { added.push_back(number); }});
        window->setMode(PhoneBookMode::PickForSms);
        return window;
    };
    {
        auto window = open();
        EXPECT_FALSE(window->button(QStringLiteral("addToSms"))->isEnabled())
            << "Add to SMS belongs to the SMS mode";
    }
    auto window = openForSms();
    EXPECT_TRUE(window->button(QStringLiteral("addToSms"))->isEnabled());
    window->button(QStringLiteral("addToSms"))->click();
    // A double-click with nothing selected gives the same message as the button.
    window->rowDoubleClicked(0, 0);
    EXPECT_EQ(log.messages,
              (test::Messages{{"Please Select One Contact.", "Add Contact to SMS List"},
                              {"Please Select One Contact.", "Add Contact to SMS List"}}));
    // Column 3 is bob's mobile, "0172".
    select(*window, 1, 3);
    window->button(QStringLiteral("addToSms"))->click();
    EXPECT_EQ(added, std::vector<QString>{"0172"});
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->mode(), PhoneBookMode::Call) << "one pick ends the SMS mode";

    // A double-click on the name picks the mobile number: a message cannot go to the business
    // line. A click on another number's cell picks that number.
    window = openForSms();
    select(*window, 1, 0);
    // In SMS mode the name column stands for the mobile number; in call mode it stands for the
    // business number.
    window->rowDoubleClicked(1, 0);
    EXPECT_EQ(added, (std::vector<QString>{"0172", "0172"}));
    window = openForSms();
    select(*window, 1, 1);
    // Column 1 gives bob's business number "022-2".
    window->rowDoubleClicked(1, 1);
    EXPECT_EQ(added, (std::vector<QString>{"0172", "0172", "022-2"}));
    EXPECT_TRUE(dialed.empty()) << "nothing is called in SMS mode";
}

}  // namespace
}  // namespace talvo
