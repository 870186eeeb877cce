#include "ui/incoming_call_dialog.h"

#include <QLabel>

#include "ui/skin_images.h"
#include "ui/skinned_button.h"

namespace talvo {
namespace {

constexpr int kWidth = 340;
constexpr int kHeight = 150;
constexpr int kTitleId = 1255;
constexpr int kCaptionId = 1256;
constexpr int kCloseId = 1244;

QLabel* whiteText(QWidget* parent, int id, const QString& text, int y, int pixelSize) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("c%1").arg(id));
    label->setStyleSheet(
        QStringLiteral("color: white; background: transparent; font-size: %1px;").arg(pixelSize));
    label->setGeometry(18, y, kWidth - 60, pixelSize + 12);
    return label;
}

}  // namespace

IncomingCallDialog::IncomingCallDialog(const QString& caption, QWidget* parent)
    : SkinDialog(parent) {
    setWindowTitle(QStringLiteral("Incoming Call"));
    setFixedSize(kWidth, kHeight);
    auto* title = whiteText(this, kTitleId, QStringLiteral("TALVO PHONE"), 12, 13);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    caption_ = whiteText(this, kCaptionId, caption, 44, 15);
    caption_->setWordWrap(true);
    caption_->setFixedWidth(kWidth - 36);

    auto* accept = addButton(1, QStringLiteral("Accept"), QStringLiteral("1245"),
                             QStringLiteral("1247"), QStringLiteral("1246"), 46, 96);
    auto* reject = addButton(2, QStringLiteral("Reject"), QStringLiteral("1248"),
                             QStringLiteral("1250"), QStringLiteral("1249"), 184, 96);
    auto* close = addButton(kCloseId, QStringLiteral("Close"), QStringLiteral("1251"),
                            QStringLiteral("1252"), QStringLiteral("1253"), kWidth - 38, 8);
    close->setCaptionDrawn(false);
    connect(accept, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(reject, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
}

void IncomingCallDialog::setCaption(const QString& caption) {
    caption_->setText(caption);
}

QString IncomingCallDialog::caption() const {
    return caption_->text();
}

}  // namespace talvo
