#pragma once

#include <QObject>
#include <QPoint>

class QWidget;

namespace talvo {

// Moves a window without a caption: a left-button press on its surface (not on a control
// that takes the press), or on a handle such as a drawn title bar, starts moving it, as a
// press on a caption bar would.
class WindowDrag : public QObject {
    Q_OBJECT

  public:
    // `handle`: the window itself or a widget in it.
    explicit WindowDrag(QWidget* handle);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* handle_;
    QWidget* window_;
    QPoint grabOffset_;
    bool dragging_ = false;
};

}  // namespace talvo
