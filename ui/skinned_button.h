#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

class QPainter;

namespace talvo {

// A button drawn from three skin images: normal, pressed, and highlighted while the mouse is
// over it or it has the keyboard's focus (then with a ring). Its caption names it (for
// screen readers and for tests) unless a name of its own is set; it is also painted over the
// image when the images carry no text of their own.
class SkinnedButton : public QAbstractButton {
    Q_OBJECT

  public:
    SkinnedButton(int controlId, const QString& caption, QWidget* parent = nullptr);

    void setImages(const QString& normal, const QString& pressed, const QString& highlighted);
    void setImages(int normal, int pressed, int highlighted);
    void setCaptionDrawn(bool drawn, const QColor& colour = Qt::white);
    // Drawn `scale` times the images' own size (set before the images).
    void setScale(qreal scale) { scale_ = scale; }

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

  private:
    QString imageForState() const;
    // The keyboard focus, drawn over the face.
    void paintFocusRing(QPainter& painter) const;

    QString normal_, pressed_, highlighted_;
    bool captionDrawn_ = false;
    qreal scale_ = 1.0;
    QColor captionColour_;
};

}  // namespace talvo
