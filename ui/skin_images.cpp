/*
 * Turns the skin's SVG resources (":/skin/<name>.svg") into images at a requested pixel ratio.
 * Each name and ratio is cached in one of two process-wide tables: plain renders, and keyed
 * renders, in which the yellow key colour becomes transparency by drawing the file twice. Keyed
 * images also supply window shapes, and plain ones build the application icon at several sizes.
 */
#include "ui/skin_images.h"

#include <QBitmap>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>

namespace talvo {
namespace {

constexpr char kKeyColour[] = "#ffff00";
constexpr QRgb kKeyRgb = qRgb(255, 255, 0);

QByteArray source(const QString& name) {
    QFile file(QStringLiteral(":/skin/%1.svg").arg(name));
    // A missing or unreadable resource gives an empty source, which renders as a transparent image
    // and is cached like any other.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

QImage render(const QByteArray& svg, qreal ratio) {
    QSvgRenderer renderer(svg);
    QSize logical = renderer.defaultSize();
    // The device size rounds up, so a 25 by 17 drawing at ratio 1.5 becomes 38 by 26 pixels; an
    // empty size falls back to 1 by 1.
    QSize device(static_cast<int>(std::ceil(logical.width() * ratio)),
                 static_cast<int>(std::ceil(logical.height() * ratio)));
    QImage image(device.isEmpty() ? QSize(1, 1) : device, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (renderer.isValid()) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(device)));
    }
    image.setDevicePixelRatio(ratio);
    return image;
}

QString cacheKey(const QString& name, qreal ratio) {
    return name + QLatin1Char('@') + QString::number(ratio);
}

// Coverage from the same drawing over black and over white: where the key shows, the two
// differ by the full range; where the skin covers it, they agree.
QImage keyOut(const QByteArray& svg, qreal ratio) {
    QByteArray overBlack = svg, overWhite = svg;
    overBlack.replace(kKeyColour, "#000000");
    overWhite.replace(kKeyColour, "#ffffff");
    QImage black = render(overBlack, ratio).convertToFormat(QImage::Format_ARGB32);
    QImage white = render(overWhite, ratio).convertToFormat(QImage::Format_ARGB32);
    QImage out(black.size(), QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        const auto* b = reinterpret_cast<const QRgb*>(black.constScanLine(y));
        const auto* w = reinterpret_cast<const QRgb*>(white.constScanLine(y));
        auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            // Only green is compared. Pure key pixels go from 0 over black to 255 over white,
            // giving alpha 0; fully covered pixels read the same in both renders, giving alpha
            // 255.
            int alpha = 255 - std::clamp(qGreen(w[x]) - qGreen(b[x]), 0, 255);
            // A covered pixel that is still exactly the key colour is cleared too.
            if (alpha == 0 || (alpha == 255 && (b[x] | 0xff000000u) == kKeyRgb)) {
                o[x] = 0;
                continue;
            }
            // The black render holds the skin colour times its coverage, so dividing by alpha
            // restores it: red 64 at alpha 128 gives 64 × 255 / 128 = 127.
            auto unmix = [alpha](int c) { return std::min(255, c * 255 / alpha); };
            o[x] = qRgba(unmix(qRed(b[x])), unmix(qGreen(b[x])), unmix(qBlue(b[x])), alpha);
        }
    }
    out.setDevicePixelRatio(ratio);
    return out;
}

// Each image is drawn once per name and pixel ratio.
QImage cached(QHash<QString, QImage>& cache, const QString& name, qreal ratio,
              QImage (*draw)(const QByteArray&, qreal)) {
    QString key = cacheKey(name, ratio);
    auto found = cache.constFind(key);
    if (found != cache.constEnd()) return *found;
    QImage drawn = draw(source(name), ratio);
    cache.insert(key, drawn);
    return drawn;
}

}  // namespace

QImage SkinImages::image(const QString& name, qreal ratio) {
    static QHash<QString, QImage> cache;
    return cached(cache, name, ratio, render);
}

QSize SkinImages::size(const QString& name) {
    QSvgRenderer renderer(source(name));
    return renderer.isValid() ? renderer.defaultSize() : QSize();
}

QIcon SkinImages::appIcon() {
    return drawnAppIcon(false);
}

QIcon SkinImages::appIconMarked() {
    return drawnAppIcon(true);
}

QIcon SkinImages::drawnAppIcon(bool marked) {
    QIcon icon;
    QString name = QString::number(kAppIcon);
    for (qreal ratio : {0.25, 0.375, 0.5, 0.75, 1.0, 2.0, 4.0}) {
        QImage drawn = image(name, ratio);
        // Each ratio's image is given to the icon at ratio 1, so the icon treats it as its own
        // pixel size. Painting the mark detaches this copy, which leaves the cached image
        // untouched.
        drawn.setDevicePixelRatio(1.0);
        if (marked) {
            QPainter painter(&drawn);
            painter.setRenderHint(QPainter::Antialiasing);
            // The mark is a red disc 46% of the icon's width across, in the top-right corner, with
            // a white rim one eighth as wide and at least one pixel.
            qreal size = drawn.width() * 0.46;
            painter.setPen(QPen(Qt::white, std::max(1.0, size / 8)));
            painter.setBrush(QColor(0xe0, 0x30, 0x30));
            painter.drawEllipse(QRectF(drawn.width() - size, 0, size, size).adjusted(1, 1, -1, -1));
        }
        icon.addPixmap(QPixmap::fromImage(drawn));
    }
    return icon;
}

QImage SkinImages::keyedImage(const QString& name, qreal ratio) {
    static QHash<QString, QImage> cache;
    return cached(cache, name, ratio, keyOut);
}

QRegion SkinImages::keyedShape(const QString& name, qreal scale) {
    // The shape is what the skin covers: its alpha, taken as a mask where covered pixels are
    // set. (A mono image of our own would depend on its colour table for which bit is shown.)
    QImage image = keyedImage(name, scale);
    // With the ratio reset, the region is in image pixels: a 100 by 50 skin at scale 2 gives a 200
    // by 100 shape.
    image.setDevicePixelRatio(1.0);
    return QRegion(QBitmap::fromImage(image.createAlphaMask()));
}

}  // namespace talvo
