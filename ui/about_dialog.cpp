#include "ui/about_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/skin_images.h"

namespace talvo {

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About TALVO PHONE"));
    setWindowIcon(SkinImages::appIcon());
    auto* icon = new QLabel(this);
    icon->setPixmap(SkinImages::appIcon().pixmap(48, 48));
    auto* texts = new QVBoxLayout;
    for (const char* line :
         {"TALVO PHONE ", "Signalling Version: 2.12", "Dialer Version: 1.0.1.0(2)"}) {
        texts->addWidget(new QLabel(QString::fromLatin1(line), this));
    }
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addSpacing(12);
    top->addLayout(texts);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(ok, 0, Qt::AlignRight);
}

}  // namespace talvo
