#pragma once

#include "records/record_files.h"
#include "ui/skin_dialog.h"

class QCheckBox;
class QLabel;

namespace talvo {

// "About TALVO PHONE": the program's name and versions, and the switch of the diagnostic log
// (kept for later starts) with where the log goes.
class AboutDialog : public SkinDialog {
    Q_OBJECT

  public:
    explicit AboutDialog(RecordFiles files, QWidget* parent = nullptr);

    QCheckBox& keepLog() const { return *keepLog_; }
    QString logText() const;

  private:
    void switchLog(bool on);
    void showWhereTheLogGoes();

    RecordFiles files_;
    QCheckBox* keepLog_ = nullptr;
    QLabel* logPlace_ = nullptr;
};

}  // namespace talvo
