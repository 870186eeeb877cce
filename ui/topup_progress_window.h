#pragma once

#include <functional>

#include "ui/skin_dialog.h"

class QLabel;
class QProgressBar;

namespace talvo {

// "Top Up Progress": a moving bar while the request is under way, the progress text (then the
// server's message) and "OK". A result the server leaves pending keeps the bar moving and
// says so in words.
class TopUpProgressWindow : public SkinDialog {
    Q_OBJECT

  public:
    explicit TopUpProgressWindow(std::function<void()> ok, QWidget* parent = nullptr);

    void setText(const QString& text);
    // The server's message for a top-up it has not finished yet.
    void setPending(const QString& text);
    QString text() const;
    // What the window says of the request's state ("Pending: ..."); empty when nothing.
    QString stateText() const;
    // The animation runs while no answer has come.
    bool animating() const;
    void clickOk();

  private:
    void closeEvent(QCloseEvent* event) override;

    std::function<void()> ok_;
    QProgressBar* animation_ = nullptr;
    QLabel* text_ = nullptr;
    QLabel* state_ = nullptr;
};

}  // namespace talvo
