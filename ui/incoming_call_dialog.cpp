/*
 * Lays out a fixed-size skinned dialog for a received call: a title bar with only a close button,
 * a bold heading, a wrapping caption, and Accept and Reject image buttons. Accept ends the dialog
 * through accept() and Reject through reject(). The caption label is kept so that setCaption() can
 * replace the caller text while the dialog stays open.
 */
#include "ui/incoming_call_dialog.h"

#include <QLabel>

#include "ui/skin_images.h"
#include "ui/skin_title_bar.h"
#include "ui/skinned_button.h"

namespace talvo {
namespace {

constexpr int kWidth = 340;
constexpr int kHeight = 170;
constexpr int kTitleId = 1255;
constexpr int kCaptionId = 1256;
constexpr int kCloseId = 1244;
// Content starts below the skinned title bar, so each y offset below is measured from its bottom
// edge.
constexpr int kTop = SkinTitleBar::kHeight;

// Labels span the dialog less 18 pixels on each side and are 12 pixels taller than their font, and
// the object name is "c" plus the id. For example, the caption at 15 px gets c1256, a width of 304
// and a height of 27.
QLabel* whiteText(QWidget* parent, int id, const QString& text, int y, int pixelSize) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("c%1").arg(id));
    label->setStyleSheet(
        QStringLiteral("color: white; background: transparent; font-size: %1px;").arg(pixelSize));
    label->setGeometry(18, y, kWidth - 36, pixelSize + 12);
    return label;
}

}  // namespace

IncomingCallDialog::IncomingCallDialog(const QString& caption, QWidget* parent)
    : SkinDialog(parent) {
    setWindowTitle(QStringLiteral("Incoming Call"));
    setFixedSize(kWidth, kHeight);
    SkinTitleBar::attach(*this, {kCloseId, false, false});
    auto* title = whiteText(this, kTitleId, QStringLiteral("TALVO PHONE"), kTop + 8, 12);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    caption_ = whiteText(this, kCaptionId, caption, kTop + 28, 15);
    caption_->setWordWrap(true);
    // The minimum height of 42 lets the wrapped caption take more than the 27 pixels its geometry
    // gave it.
    caption_->setMinimumHeight(42);

    auto* accept = addButton(1, QStringLiteral("Accept"), QStringLiteral("1245"),
                             QStringLiteral("1247"), QStringLiteral("1246"), 46, kTop + 80);
    auto* reject = addButton(2, QStringLiteral("Reject"), QStringLiteral("1248"),
                             QStringLiteral("1250"), QStringLiteral("1249"), 184, kTop + 80);
    accept->setAccessibleDescription(QStringLiteral("Answer the call (Enter)"));
    reject->setAccessibleDescription(QStringLiteral("Refuse the call (Escape)"));
    accept->setToolTip(accept->accessibleDescription());
    reject->setToolTip(reject->accessibleDescription());
    connect(accept, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(reject, &QAbstractButton::clicked, this, &QDialog::reject);
    // Enter answers and Escape refuses; the focus starts on Accept, where its ring shows it.
    setDefaultButton(accept);
    setFocusProxy(accept);
    accept->setFocus();
}

void IncomingCallDialog::setCaption(const QString& caption) {
    caption_->setText(caption);
}

QString IncomingCallDialog::caption() const {
    return caption_->text();
}

}  // namespace talvo
