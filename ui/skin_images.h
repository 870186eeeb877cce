#pragma once

#include <QIcon>
#include <QImage>
#include <QRegion>
#include <QSize>
#include <QString>

namespace talvo {

// The skin's images, named by resource number ("137") or by role ("account-login-normal"),
// drawn from their vector sources at the pixel ratio asked for, so they stay sharp on every
// screen. Drawn images are kept for the life of the process (as images, which need no
// window system, so they may outlive the application object).
class SkinImages {
  public:
    static constexpr int kAppIcon = 128;

    static QImage image(const QString& name, qreal ratio);
    // Size in device-independent pixels; empty when there is no such image.
    static QSize size(const QString& name);
    static QIcon appIcon();
    // The application icon with a red mark in its corner: something waits to be seen.
    static QIcon appIconMarked();

    // A skin drawn over the colour key RGB(255, 255, 0): the key shows through as
    // transparency, edges keep their smooth coverage.
    static QImage keyedImage(const QString& name, qreal ratio);
    // The opaque part of a keyed skin, as a window shape, for the skin drawn `scale` times
    // its own size.
    static QRegion keyedShape(const QString& name, qreal scale = 1.0);

  private:
    static QIcon drawnAppIcon(bool marked);
};

}  // namespace talvo
