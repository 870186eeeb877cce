#pragma once

#include <QWidget>

class QLabel;
class QSizeGrip;

namespace talvo {

class SkinnedButton;

// The one title bar of every window but the handset, drawn in the handset's colours: the
// program's mark, the window's title and a close button; dragging it moves the window. The
// window it is put on loses the desktop's frame and keeps its content below the bar.
class SkinTitleBar : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kHeight = 40;
    // The close button's control identifier when a window names none.
    static constexpr int kCloseId = 1083;

    // Puts a title bar on `window` (frameless from now on; call before it is shown). The bar
    // shows the window's title and follows it; the close button closes the window, or calls
    // `onClose` when one is given. A `resizable` window gets a size grip in its corner.
    // `shifted`: whether the window's layout moves down below the bar (windows that place
    // their controls themselves leave room for it).
    struct Options {
        int closeId = kCloseId;
        bool resizable = false;
        bool shifted = true;
    };
    static SkinTitleBar* attach(QWidget& window, Options options);
    static SkinTitleBar* attach(QWidget& window) { return attach(window, Options{}); }
    // The title bar of `window`; nullptr when it has none.
    static SkinTitleBar* of(const QWidget& window);

    QLabel* titleLabel() const { return title_; }
    SkinnedButton* closeButton() const { return close_; }
    // The narrowest the window may be for its title to show whole.
    int neededWidth() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    SkinTitleBar(QWidget& window, const Options& options);
    void keepWide();
    void fit();

    QWidget& window_;
    QLabel* title_;
    SkinnedButton* close_;
    QSizeGrip* grip_ = nullptr;
};

}  // namespace talvo
