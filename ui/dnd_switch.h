#pragma once

#include <QAbstractButton>

namespace talvo {

// The display's Do Not Disturb mark, which is also its switch: a dim outline while incoming
// calls ring, a lit "DND" badge while they are refused.
class DndSwitch : public QAbstractButton {
    Q_OBJECT

  public:
    explicit DndSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace talvo
