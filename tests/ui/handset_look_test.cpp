// How the handset and its windows look: the window's shape, its size on short screens, the
// texts' sizes, tool tips on the icon keys, check boxes with their mark, and what the keys of
// windows this version lacks say.
#include <gtest/gtest.h>

#include <tuple>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include "tests/ui/support/ui_app.h"
#include "tests/ui/support/window_harness.h"
#include "ui/handset_layout.h"
#include "ui/keypad_keys.h"
#include "ui/skin_images.h"

namespace talvo {
namespace {

// The skin's background id as a decimal string, the key SkinImages uses for the handset's outline
// image.
const QString kSkin = QString::number(handset::kBackground);

// The same checks run at full size and at 0.8, so the shape must scale with the window rather than
// stay at skin pixels.
TEST(HandsetShapeTest, TheShapeIsWhatTheSkinCoversAtEverySize) {
    test::ensureUiApp();
    for (qreal scale : {1.0, 0.8}) {
        QRegion shape = SkinImages::keyedShape(kSkin, scale);
        // Converts a skin coordinate to the scaled shape, rounding: at 0.8, (270, 598) becomes
        // (216, 478).
        auto at = [scale](int x, int y) { return QPoint(qRound(x * scale), qRound(y * scale)); };
        // The centre of keypad key rect 5 must lie inside the shape, as must a point on the
        // display and one near the bottom edge.
        QPoint six = handset::keypadKeyRect(5).center();
        EXPECT_TRUE(shape.contains(at(six.x(), six.y()))) << scale;
        EXPECT_TRUE(shape.contains(at(136, 120))) << "display, scale " << scale;
        EXPECT_TRUE(shape.contains(at(136, 590))) << "bottom edge, scale " << scale;
        // The rounded corners are cut away.
        for (QPoint corner : {at(1, 1), at(270, 1), at(1, 598), at(270, 598)})
            EXPECT_FALSE(shape.contains(corner)) << corner.x() << "," << corner.y();
        // The bounds must fit in the scaled 272 x 600 skin, yet be wider than 260 and taller than
        // 585 scaled pixels, so only the edges are trimmed.
        QRect bounds = shape.boundingRect();
        EXPECT_TRUE(QRect(at(0, 0), at(272, 600)).contains(bounds)) << scale;
        EXPECT_GT(bounds.width(), 260 * scale);
        EXPECT_GT(bounds.height(), 585 * scale);
    }
}

TEST(HandsetShapeTest, FitScaleShrinksTheHandsetOnlyWhereTheScreenIsTooShort) {
    struct Case {
        QRect available;
        qreal scale;
    };
    // The scales are compared exactly, so fitScale must return these values and not nearby ones. A
    // width of 200 gives 0.65 even with a height of 900, so width limits the scale too, and 640 x
    // 200 is held at 0.5.
    const Case cases[] = {
        {QRect(0, 0, 1280, 1024), 1.0},  // room to spare
        {QRect(0, 0, 1920, 616), 1.0},   // just enough
        {QRect(0, 0, 910, 482), 0.75},   // 1366 x 768 at 150 %, less a panel
        {QRect(0, 0, 1280, 560), 0.9},  {QRect(0, 0, 200, 900), 0.65},  // too narrow
        {QRect(0, 0, 640, 200), 0.5},                                   // never below half
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(handset::fitScale(QSize(272, 600), c.available), c.scale)
            << c.available.width() << "x" << c.available.height();
}

// The handset's drawn texts (key captions, letters, brand) are at least 11 pixels high.
TEST(HandsetLookTest, NoTextOfTheSkinIsSmallerThanElevenPixels) {
    // TALVO_SOURCE_DIR is a build-time path, so this reads the SVG sources in the source tree
    // rather than installed copies.
    QDir svg(QStringLiteral(TALVO_SOURCE_DIR "/resources/skin/svg"));
    // Only font sizes written as a double-quoted font-size attribute are matched; the captured
    // group is the number.
    QRegularExpression size(QStringLiteral("font-size=\"([0-9.]+)\""));
    int texts = 0;
    for (const QString& name : svg.entryList({QStringLiteral("*.svg")})) {
        QFile file(svg.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        QString content = QString::fromUtf8(file.readAll());
        // `texts` goes up once for each font-size found, across all files.
        for (auto found = size.globalMatch(content); found.hasNext(); ++texts)
            EXPECT_GE(found.next().captured(1).toDouble(), 11.0) << name.toStdString();
    }
    // At least one size must be found, so an empty folder or a change in how sizes are written
    // cannot let the test pass with nothing checked.
    EXPECT_GT(texts, 0);
}

// Every icon key listed must carry a tool tip that is not empty; a failure prints the key's id.
TEST(HandsetLookTest, TheIconKeysSayWhatTheyDo) {
    test::WindowHarness h;
    h.initialiseOffline();
    for (int id : {handset::kCall, handset::kCallEnd, handset::kMenu, handset::kPower,
                   handset::kMinimize, handset::kSpeakerKey, handset::kMicKey, handset::kPin,
                   handset::kPhoneBook, handset::kCallLog})
        EXPECT_FALSE(h.window->control(id)->toolTip().isEmpty()) << id;
}

TEST(HandsetLookTest, ATickedCheckBoxShowsItsMark) {
    test::ensureUiApp();
    QCheckBox box(QStringLiteral("Save Account"));
    box.resize(box.sizeHint());
    // White pixels in the indicator, the 16-pixel square at the left, centred in the height.
    auto whiteInIndicator = [&box] {
        // Setting the ratio to 1.0 lets the loop address device pixels directly, so the 16-pixel
        // square and its top offset are multiplied by the ratio. At ratio 2 with a 20-pixel-high
        // box, top is 4 and side is 32.
        QImage image = box.grab().toImage();
        image.setDevicePixelRatio(1.0);
        qreal ratio = box.devicePixelRatioF();
        int top = qRound((box.height() - 16) / 2.0 * ratio), side = qRound(16 * ratio);
        // Pixels with a lightness above 220 count as white; the loops also stop at the image's
        // edges.
        int white = 0;
        for (int y = top; y < top + side && y < image.height(); ++y)
            for (int x = 0; x < side && x < image.width(); ++x)
                if (image.pixelColor(x, y).lightness() > 220) ++white;
        return white;
    };
    // Unticked, the indicator has no white pixels; ticked, it must have more than 12, which is the
    // mark.
    EXPECT_EQ(whiteInIndicator(), 0);
    box.setChecked(true);
    EXPECT_GT(whiteInIndicator(), 12);
}

// The application-wide style sheet must style message boxes and menus, and the palette pairs a
// dark window (lightness under 60) with light text (over 200).
TEST(HandsetLookTest, MessageBoxesAndMenusTakeTheDarkLook) {
    test::ensureUiApp();
    EXPECT_TRUE(qApp->styleSheet().contains(QStringLiteral("QMessageBox")));
    EXPECT_TRUE(qApp->styleSheet().contains(QStringLiteral("QMenu")));
    EXPECT_LT(qApp->palette().color(QPalette::Window).lightness(), 60);
    EXPECT_GT(qApp->palette().color(QPalette::WindowText).lightness(), 200);
}

TEST(HandsetLookTest, PhoneBookAndCallLogKeysOpenOneWindowEach) {
    test::WindowHarness h;
    h.initialiseOffline();
    h.window->show();
    // Clearing the startup messages means the final check sees only messages caused by the key
    // presses.
    h.messages.clear();
    ModelessWindows& windows = h.window->modelessWindows();
    // Each tuple gives a key, the window kind it opens and the title that window must have.
    for (auto [key, kind, title] :
         {std::tuple{handset::kPhoneBook, ModelessKind::PhoneBook, "Phone Book"},
          std::tuple{handset::kCallLog, ModelessKind::CallLog, "Call Log"}}) {
        SCOPED_TRACE(title);
        QTest::mouseClick(h.window->control(key), Qt::LeftButton);
        // current(kind) gives the window of that kind now open, or null when there is none.
        QWidget* first = windows.current(kind);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->windowTitle(), title);
        EXPECT_TRUE(first->isVisible());
        // A second press brings the same window to the front.
        QTest::mouseClick(h.window->control(key), Qt::LeftButton);
        // A second press opens no new window: the same window is still the current one.
        EXPECT_EQ(windows.current(kind), first);
    }
    // Opening either window must show no message box.
    EXPECT_TRUE(h.messages.empty());
    for (ModelessKind kind : {ModelessKind::PhoneBook, ModelessKind::CallLog})
        windows.current(kind)->close();
    // Both windows are closed and pending events are run before the harness goes away.
    test::settle();
}

}  // namespace
}  // namespace talvo
