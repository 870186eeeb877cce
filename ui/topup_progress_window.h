#pragma once

#include <QDialog>
#include <functional>

class QLabel;
class QProgressBar;

namespace talvo {

// "Top Up Progress": a moving bar while the request is under way, the progress text (then the
// server's message) and "OK".
class TopUpProgressWindow : public QDialog {
    Q_OBJECT

  public:
    explicit TopUpProgressWindow(std::function<void()> ok, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;
    // The animation runs while no answer has come.
    bool animating() const;
    void clickOk();

  private:
    void closeEvent(QCloseEvent* event) override;

    std::function<void()> ok_;
    QProgressBar* animation_ = nullptr;
    QLabel* text_ = nullptr;
};

}  // namespace talvo
