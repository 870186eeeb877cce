#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include <QAbstractButton>

namespace talvo {

class SkinnedButton;

// A dialog without the desktop's frame, painted with a skin background stretched over the
// dialog (or the plain dark panel all skinned windows share), moved by dragging its surface,
// with the program's icon. Enter presses its default button (a skinned one, or a push button
// marked default); Escape closes it as its Cancel would.
class SkinDialog : public QDialog {
    Q_OBJECT

  public:
    enum class Fill { Stretch, Panel };

    SkinDialog(const QString& background, Fill fill, QWidget* parent = nullptr);
    // The plain dark panel.
    explicit SkinDialog(QWidget* parent = nullptr) : SkinDialog(QString(), Fill::Panel, parent) {}

    // The button Enter presses, wherever the focus is (but on another button).
    void setDefaultButton(QAbstractButton* button) { default_ = button; }
    QAbstractButton* defaultButton() const { return default_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // A skinned button with its caption drawn, placed at `x`, `y`.
    SkinnedButton* addButton(int controlId, const QString& caption, const QString& normal,
                             const QString& pressed, const QString& highlighted, int x, int y,
                             const QColor& captionColour = Qt::white);

  private:
    QString background_;
    Fill fill_;
    QPointer<QAbstractButton> default_;
};

}  // namespace talvo
