#pragma once

#include <functional>

#include "ui/skin_dialog.h"

class QLabel;
class QPushButton;

namespace talvo {

struct TopUpQuote;

// "Mobile TopUp Confirmation": the quote the server gave. "Confirm" sends the top-up; "Back"
// returns to the request window without sending. A quote that is not for the request typed
// now cannot be confirmed.
class TopUpConfirmWindow : public SkinDialog {
    Q_OBJECT

  public:
    explicit TopUpConfirmWindow(std::function<void()> confirm, QWidget* parent = nullptr);

    void showQuote(const TopUpQuote& quote);
    // The value fields by their control numbers (1110 to 1115, the message 1256).
    QString field(int id) const;
    void clickConfirm();
    // Whether "Confirm" may send the quoted top-up; when not, the window says why.
    void setConfirmable(bool confirmable);
    bool confirmable() const;

    static constexpr int kNumber = 1110;
    static constexpr int kAmount = 1111;
    static constexpr int kCountry = 1112;
    static constexpr int kOperator = 1113;
    static constexpr int kServiceType = 1114;
    static constexpr int kCost = 1115;
    static constexpr int kMessage = 1256;

  private:
    QLabel* label(int id) const;

    std::function<void()> confirm_;
    QLabel* values_[7] = {};
    QLabel* stale_ = nullptr;
    QPushButton* confirmKey_ = nullptr;
};

}  // namespace talvo
