#pragma once

#include <functional>

#include "ui/number_dialog.h"

namespace talvo {

// "Add Number to Conference": the number of a further call leg. "Add from PhoneBook/Contact"
// asks the phone window for its phone book, where a contact can be picked.
class ConferenceDialog : public NumberDialog {
    Q_OBJECT

  public:
    ConferenceDialog(std::function<void()> pickFromPhoneBook, QWidget* parent = nullptr);

  public slots:
    // A number with letters is refused here; an empty one goes on (the engine says so).
    void accept() override;
};

}  // namespace talvo
