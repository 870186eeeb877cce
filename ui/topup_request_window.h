#pragma once

#include <QPointer>
#include <QString>
#include <vector>

#include "services/topup_view.h"
#include "ui/skin_dialog.h"

class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace talvo {

class PhoneEngine;
class TopUpConfirmWindow;
class TopUpHistoryWindow;
class TopUpProgressWindow;

// "Request a Mobile Top Up ": number, amount, country, operator and service type. Opening it
// opens the top-up dialogue with the server; closing it ends the dialogue. It owns the
// confirmation, progress and history windows, one of each, and takes what the server sends
// from the handset window (on the user-interface thread).
class TopUpRequestWindow : public SkinDialog {
    Q_OBJECT

  public:
    explicit TopUpRequestWindow(PhoneEngine& engine, QWidget* parent = nullptr);

    // What the server sent.
    void setWaiting(bool waiting);
    void fillCountries(const std::vector<std::string>& names);
    void fillOperators(const std::vector<TopUpOperatorChoice>& operators);
    void showQuote(const TopUpQuote& quote);
    void showProgress(const QString& text);
    // A result the server left pending: its text, and the progress goes on.
    void showPending(const QString& text);
    void reset();
    void reloadHistory();
    void showHistory();

    QLineEdit& numberField() const { return *number_; }
    QLineEdit& amountField() const { return *amount_; }
    QComboBox& countryList() const { return *country_; }
    QComboBox& operatorList() const { return *operator_; }
    QComboBox& serviceTypeList() const { return *serviceType_; }
    QPushButton& topUpButton() const { return *topUp_; }
    QPushButton& viewLogButton() const { return *viewLog_; }
    bool waiting() const;
    TopUpConfirmWindow* confirmWindow() const;
    TopUpProgressWindow* progressWindow() const;
    TopUpHistoryWindow* historyWindow() const;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

  private:
    void countryChosen(int index);
    void operatorChosen(int index);
    void requestPrice();
    void viewLog();
    // The request's own fields and keys (its other windows stay usable).
    void setControlsEnabled(bool enabled);
    TopUpProgressWindow& progress();
    // The request as the fields show it now; a quote confirms only the request it priced.
    struct Request {
        QString number, amount, operatorName, serviceType;
        bool operator==(const Request&) const = default;
    };
    Request typed() const;
    void requestChanged();

    PhoneEngine& engine_;
    QLineEdit* number_ = nullptr;
    QLineEdit* amount_ = nullptr;
    QComboBox* country_ = nullptr;
    QComboBox* operator_ = nullptr;
    QComboBox* serviceType_ = nullptr;
    QProgressBar* waiting_ = nullptr;
    QPushButton* topUp_ = nullptr;
    QPushButton* viewLog_ = nullptr;
    QPointer<TopUpConfirmWindow> confirm_;
    QPointer<TopUpProgressWindow> progress_;
    QPointer<TopUpHistoryWindow> history_;
    std::vector<TopUpOperatorChoice> operators_;
    bool filling_ = false;  // the lists change by program, not by the user
    Request priced_;        // the request the last price was asked for
};

}  // namespace talvo
