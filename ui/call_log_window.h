#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "records/call_log_store.h"
#include "records/phone_book_store.h"
#include "ui/skin_dialog.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;
class QTableWidget;

namespace talvo {

// "Call Log": the dialed, received and missed calls on three tabs, newest first, with search,
// deletion, calling a number back and adding it to the phone book. It always opens on the
// dialed calls and closes itself once it has started a call.
class CallLogWindow : public SkinDialog {
    Q_OBJECT

  public:
    using Dial = std::function<void(const QString& number)>;

    CallLogWindow(CallLogStore& callLog, std::shared_ptr<PhoneBookStore> phoneBook, Dial dial,
                  QWidget* parent = nullptr);

    CallLogKind kind() const { return kind_; }
    const std::vector<CallLogRow>& rows() const { return rows_; }

    QLabel* searchLabel() const { return searchLabel_; }
    QLineEdit* searchEdit() const { return search_; }
    QTabBar* tabs() const { return tabs_; }
    QTableWidget* list() const { return list_; }
    QPushButton* button(const QString& name) const;

    // The handlers of the window's controls.
    void showKind(int tab);
    void searchChanged(const QString& text);
    void call();
    void deleteSelected();
    void deleteAll();
    void addToPhoneBook();

  private:
    void showRows(std::vector<CallLogRow> rows);
    std::vector<int> selectedRows() const;

    CallLogStore& callLog_;
    std::shared_ptr<PhoneBookStore> phoneBook_;
    Dial dial_;
    CallLogKind kind_ = CallLogKind::Dialed;
    std::vector<CallLogRow> rows_;

    QLabel* searchLabel_;
    QLineEdit* search_;
    QTabBar* tabs_;
    QTableWidget* list_;
};

}  // namespace talvo
