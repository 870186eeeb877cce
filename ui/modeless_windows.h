#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>

namespace talvo {

enum class ModelessKind { PhoneBook, CallLog, Sms, SmsLog, TopUp };

// The windows that stay open beside the handset: at most one of each kind. Opening a kind
// that is open brings its window to the front. A kind whose window this build lacks has no
// factory and opens nothing.
class ModelessWindows {
  public:
    using Factory = std::function<QWidget*()>;

    void setFactory(ModelessKind kind, Factory factory);
    // The window of `kind`, shown and raised; `created` tells whether it is new. nullptr
    // when there is no such window.
    QWidget* open(ModelessKind kind, bool* created = nullptr);
    QWidget* current(ModelessKind kind) const;

  private:
    static constexpr std::size_t kKinds = 5;
    std::array<Factory, kKinds> factories_;
    std::array<QPointer<QWidget>, kKinds> open_;
};

}  // namespace talvo
