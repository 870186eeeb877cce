// The top-up server's byte stream: cut into receives of a size the first byte chooses, framed,
// read, and handled by the client as if it had arrived on its connection.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "services/frame_assembler.h"
#include "services/topup_client.h"
#include "services/topup_messages.h"

namespace {

// Made once per process; if mkdtemp fails, /tmp is used. The path always ends with a slash.
std::string scratchDirectory() {
    static std::string dir = [] {
        char path[] = "/tmp/talvo-topup-fuzz.XXXXXX";
        const char* made = ::mkdtemp(path);
        return std::string(made ? made : "/tmp") + "/";
    }();
    return dir;
}

// A field that is present must be strictly shorter than its width.
void check(const std::optional<std::string>& value, std::size_t width) {
    if (value && value->size() >= width) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace talvo;
    if (size == 0) return 0;
    // The view and the client are static, so their state carries over from one input to the next.
    // Only the frame assembler is new each time.
    static TopUpView view;
    static TopUpClient client(TopUpLogStore(RecordFiles(scratchDirectory())), view);
    // Byte 0 sets the receive size to 1..64: 0 feeds one byte at a time and 63 feeds 64. The final
    // receive takes whatever is left.
    const std::size_t chunk = data[0] % 64 + 1;
    FrameAssembler frames;
    for (std::size_t at = 1; at < size; at += chunk) {
        frames.feed(data + at, std::min(chunk, size - at));
        // Every frame completed by this feed is drained before the next feed. Each one reaches the
        // client even when readTopUpMessage rejects it.
        while (auto message = frames.next()) {
            if (auto m = readTopUpMessage(message->data(), message->size())) {
                check(m->key, topup::kKeyWidth);
                check(m->transactionId, topup::kTransactionIdWidth);
                check(m->status, topup::kStatusWidth);
                check(m->message, topup::kMessageWidth);
                check(m->detail, topup::kDetailWidth);
                check(m->quoteAmount, topup::kQuoteAmountWidth);
            }
            client.onMessage(message->data(), message->size());
        }
    }
    // Bytes still unframed at the end, including those from the final receive, must not exceed 4 +
    // 0xFFFF + chunk.
    if (frames.pending() > 4 + 0xFFFF + chunk) __builtin_trap();
    return 0;
}
