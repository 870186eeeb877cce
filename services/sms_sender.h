#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "records/sms_log_store.h"

inline constexpr char kSmsAllBusy[] =
    "three messages are already waiting for the server's answer. Please send it again later.";

// Sends SMS through the operator's SMS server: three slots, one recipient each, each with a
// sender thread that sends the request up to three times, 3 s apart, until a result names the
// recipient (the whole number, or the number the recipient is with an international prefix
// before it). An answered message goes into the SMS log; an unanswered one is reported, and
// so is a log that cannot take the record.
namespace talvo {

// How a message was given to a sender.
struct SmsStart {
    enum class Outcome {
        Started,       // in `slot` (1 to 3)
        AllSlotsBusy,  // three messages wait for their answers already
        Refused,       // empty, or refused by smsRefusal(); or no server, or stopping
    };
    Outcome outcome = Outcome::Refused;
    int slot = 0;
    bool operator==(const SmsStart&) const = default;
};

class SmsSender {
  public:
    static constexpr int kSlots = 3;
    static constexpr int kTries = 3;

    struct Hooks {
        // One request datagram to the SMS server (through the engine's socket).
        std::function<void(const std::vector<std::uint8_t>&)> send;
        // An outcome for the user: a result, or the failure after the last try.
        std::function<void(const std::string&)> showOutcome;
        // The SMS log gained a record.
        std::function<void()> logChanged;
    };

    SmsSender(SmsLogStore log, Hooks hooks,
              std::chrono::milliseconds tryInterval = std::chrono::seconds(3));
    ~SmsSender();
    SmsSender(const SmsSender&) = delete;
    SmsSender& operator=(const SmsSender&) = delete;

    // Starts slot `slot` (1 to 3) for `number` with `text`, from the account `userName` and
    // `callerId`. False, doing nothing, for an empty number or text, one that smsRefusal()
    // refuses, a slot out of range, or a slot still busy.
    bool start(int slot, std::string_view number, std::string_view text, std::string_view userName,
               std::string_view callerId);
    // The same in the first free slot.
    SmsStart startInFreeSlot(std::string_view number, std::string_view text,
                             std::string_view userName, std::string_view callerId);
    // A datagram from the SMS server.
    void onResult(const std::uint8_t* data, std::size_t length);
    // Ends every slot at once, unreported (the program is closing).
    void stop();
    bool busy(int slot) const;

  private:
    struct Slot {
        SmsLogEntry record;
        std::vector<std::uint8_t> request;
        bool running = false;  // waits for its result
        std::thread thread;
    };
    void run(int index);
    // Starts slot `index` (0-based), whose state `s` has just been filled, under `lock`.
    void launch(int index, std::unique_lock<std::mutex>& lock);

    SmsLogStore log_;
    Hooks hooks_;
    std::chrono::milliseconds tryInterval_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::array<Slot, kSlots> slots_;
    bool stopping_ = false;
};

}  // namespace talvo
