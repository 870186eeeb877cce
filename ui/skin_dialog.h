#pragma once

#include <QDialog>
#include <QString>

namespace talvo {

class SkinnedButton;

// A dialog without a caption bar, painted with a skin background stretched over the dialog (or
// the plain dark panel all skinned windows share), moved by dragging its surface, with the
// program's icon.
class SkinDialog : public QDialog {
    Q_OBJECT

  public:
    enum class Fill { Stretch, Panel };

    SkinDialog(const QString& background, Fill fill, QWidget* parent = nullptr);
    // The plain dark panel.
    explicit SkinDialog(QWidget* parent = nullptr) : SkinDialog(QString(), Fill::Panel, parent) {}

  protected:
    void paintEvent(QPaintEvent* event) override;
    // A skinned button with its caption drawn, placed at `x`, `y`.
    SkinnedButton* addButton(int controlId, const QString& caption, const QString& normal,
                             const QString& pressed, const QString& highlighted, int x, int y,
                             const QColor& captionColour = Qt::white);

  private:
    QString background_;
    Fill fill_;
};

}  // namespace talvo
