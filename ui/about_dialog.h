#pragma once

#include <QDialog>

namespace talvo {

// "About TALVO PHONE": the program's name and versions.
class AboutDialog : public QDialog {
    Q_OBJECT

  public:
    explicit AboutDialog(QWidget* parent = nullptr);
};

}  // namespace talvo
