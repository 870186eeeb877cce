#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "records/phone_book_store.h"
#include "ui/skin_dialog.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace talvo {

class BackgroundTask;

// What picking a contact does: call it, or (for the SMS compose window) add its number to the
// recipients.
enum class PhoneBookMode { Call, PickForSms };

// "Phone Book": the contacts, sorted by name, with search, the contact dialog for adding and
// editing, deletion, calling a contact and the import from the contacts source. Loading,
// importing, sorting and rewriting run on a thread of their own while the progress bar and
// its percentage move; the list can be searched once the first load has ended.
class PhoneBookWindow : public SkinDialog {
    Q_OBJECT

  public:
    using Dial = std::function<void(const QString& number)>;
    // Where the window's numbers go for an SMS: "Send SMS" hands over the mobile numbers of
    // the chosen contacts; a pick in SMS mode adds one number to the compose window.
    struct SmsLinks {
        std::function<void(const QStringList& numbers)> send;
        std::function<void(const QString& number)> add;
    };
    // Asks for the contacts source (a vCard file or a folder of them); nullopt when none.
    using SourceChooser = std::function<std::optional<std::string>(QWidget* parent)>;

    // `phoneBook` is shared with the other windows, and with this one's work still running
    // when it closes.
    PhoneBookWindow(std::shared_ptr<PhoneBookStore> phoneBook, Dial dial,
                    QWidget* parent = nullptr);
    ~PhoneBookWindow() override;

    void setMode(PhoneBookMode mode);
    PhoneBookMode mode() const { return mode_; }
    void setSourceChooser(SourceChooser chooser) { chooseSource_ = std::move(chooser); }
    void setSmsLinks(SmsLinks links) { sms_ = std::move(links); }

    // Whether the first load has ended; searching waits for it.
    bool loaded() const { return loaded_; }
    // Whether a load, import, rewrite or a contact dialog is under way.
    bool busy() const;
    const std::vector<ContactRow>& rows() const { return rows_; }

    QLineEdit* searchEdit() const { return search_; }
    QTableWidget* list() const { return list_; }
    QProgressBar* progressBar() const { return progress_; }
    QLabel* percentLabel() const { return percent_; }
    QLabel* statusLabel() const { return status_; }
    QPushButton* button(const QString& name) const;

    // The handlers of the window's buttons and list.
    void syncFromContacts();
    void addEntry();
    void editEntry();
    void deleteEntry();
    void callNumber();
    void sendSms();
    void addToSms();
    void rowDoubleClicked(int row, int column);
    void cellClicked(int row, int column);
    void searchChanged(const QString& text);

    // The file dialog that asks for the source.
    static std::optional<std::string> askForSource(QWidget* parent);

  private:
    // Clears the list and runs `work` (which fills the rows it is given) on the task thread.
    void startLoad(std::function<ImportResult(PhoneBookStore&, std::vector<ContactRow>&,
                                              const ProgressCallback&)>
                       work);
    void showProgress(const TaskProgress& progress);
    void showRows(std::vector<ContactRow> rows);
    // The selected rows of the list, in list order.
    std::vector<int> selectedRows() const;
    // The text a call or a pick takes from row `row`: the column last clicked, the business
    // number for the name column.
    QString pickedText(int row, int column) const;
    void pick(const QString& text);
    void reloadAfterChange();

    std::shared_ptr<PhoneBookStore> store_;
    Dial dial_;
    SourceChooser chooseSource_;
    SmsLinks sms_;
    PhoneBookMode mode_ = PhoneBookMode::Call;
    bool loaded_ = false;
    bool editing_ = false;  // a contact dialog is open
    int lastColumn_ = 1;
    std::vector<ContactRow> rows_;
    BackgroundTask* task_;

    QLineEdit* search_;
    QTableWidget* list_;
    QProgressBar* progress_;
    QLabel* percent_;
    QLabel* status_;
};

}  // namespace talvo
