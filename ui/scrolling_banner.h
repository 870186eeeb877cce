#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QTimer>
#include <QWidget>

namespace talvo {

// The display's banner: one line of text running from right to left, round and round, while
// it can be seen: its clock stops while the window is hidden or minimised (in the tray).
class ScrollingBanner : public QWidget {
    Q_OBJECT

  public:
    explicit ScrollingBanner(QWidget* parent = nullptr);

    // The operator's banner text, drawn from now on in its own colours.
    void setBannerText(const QString& text);
    // Texts drawn `scale` times their size (a handset shrunk to fit its screen).
    void setScale(qreal scale) { scale_ = scale; }
    QString text() const { return text_; }
    const QFont& bannerFont() const { return font_; }
    QColor textColour() const { return textColour_; }
    QColor backgroundColour() const { return background_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // The window's minimising and restoring.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void step();
    // Runs the clock while there is a text to move and it can be seen, stops it otherwise.
    void keepTime();

    QString text_;
    QFont font_;
    QColor textColour_;
    QColor background_;
    QTimer timer_;
    int advance_ = 0;  // the text's width in font_, measured when either changes
    int offset_ = 0;
    qreal scale_ = 1.0;
};

}  // namespace talvo
