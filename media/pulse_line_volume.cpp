#include <cmath>

#include "media/line_volume.h"
#include "media/pulse_library.h"

namespace talvo {
namespace {

using Clock = std::chrono::steady_clock;

// One short conversation with the sound server, every wait bounded by the deadline.
class PulseCall {
  public:
    PulseCall(const std::string& server, Clock::time_point deadline)
        : pa_(pulseLibrary()), deadline_(deadline) {
        if (pa_ == nullptr) return;
        loop_ = pa_->mainloopNew();
        if (loop_ == nullptr) return;
        context_ = pa_->contextNew(pa_->mainloopGetApi(loop_), "TALVO PHONE");
        if (context_ == nullptr) return;
        if (pa_->contextConnect(context_, server.empty() ? nullptr : server.c_str(),
                                PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            return;
        }
        connected_ =
            runUntil([this] { return !PA_CONTEXT_IS_GOOD(state()) || ready(); }) && ready();
    }
    ~PulseCall() {
        if (context_ != nullptr) {
            pa_->contextDisconnect(context_);
            pa_->contextUnref(context_);
        }
        if (loop_ != nullptr) pa_->mainloopFree(loop_);
    }
    PulseCall(const PulseCall&) = delete;
    PulseCall& operator=(const PulseCall&) = delete;

    bool connected() const { return connected_; }
    pa_context* context() const { return context_; }
    const PulseLibrary& library() const { return *pa_; }

    // Waits for `op` to finish; false when it did not in time.
    bool finish(pa_operation* op) {
        if (op == nullptr) return false;
        bool done =
            runUntil([this, op] { return pa_->operationGetState(op) != PA_OPERATION_RUNNING; });
        if (!done) pa_->operationCancel(op);
        pa_->operationUnref(op);
        return done;
    }

  private:
    pa_context_state_t state() const { return pa_->contextGetState(context_); }
    bool ready() const { return state() == PA_CONTEXT_READY; }

    template <typename Done>
    bool runUntil(Done done) {
        while (!done()) {
            auto left =
                std::chrono::duration_cast<std::chrono::microseconds>(deadline_ - Clock::now());
            if (left.count() <= 0) return false;
            if (pa_->mainloopPrepare(loop_, static_cast<int>(left.count())) < 0 ||
                pa_->mainloopPoll(loop_) < 0 || pa_->mainloopDispatch(loop_) < 0) {
                return false;
            }
        }
        return true;
    }

    const PulseLibrary* pa_;
    Clock::time_point deadline_;
    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    bool connected_ = false;
};

constexpr char kDefaultSink[] = "@DEFAULT_SINK@";
constexpr char kDefaultSource[] = "@DEFAULT_SOURCE@";

void keepSinkChannels(pa_context*, const pa_sink_info* info, int eol, void* channels) {
    if (eol == 0 && info != nullptr) *static_cast<std::uint8_t*>(channels) = info->volume.channels;
}

void keepSourceChannels(pa_context*, const pa_source_info* info, int eol, void* channels) {
    if (eol == 0 && info != nullptr) *static_cast<std::uint8_t*>(channels) = info->volume.channels;
}

pa_cvolume uniformVolume(const PulseLibrary& pa, std::uint8_t channels, double fraction) {
    pa_cvolume volume;
    pa.cvolumeSet(&volume, channels,
                  static_cast<pa_volume_t>(std::lround(fraction * PA_VOLUME_NORM)));
    return volume;
}

class PulseLineVolume final : public LineVolumeControl {
  public:
    PulseLineVolume(std::string server, std::chrono::milliseconds timeout)
        : server_(std::move(server)), timeout_(timeout) {}

    bool setSpeaker(int level) override {
        PulseCall call(server_, Clock::now() + timeout_);
        if (!call.connected()) return false;
        std::uint8_t channels = 0;
        const PulseLibrary& pa = call.library();
        call.finish(
            pa.getSinkInfoByName(call.context(), kDefaultSink, keepSinkChannels, &channels));
        if (channels == 0) return true;
        pa_cvolume volume = uniformVolume(pa, channels, speakerFraction(level));
        call.finish(
            pa.setSinkVolumeByName(call.context(), kDefaultSink, &volume, nullptr, nullptr));
        return true;
    }

    bool setMicrophone(int level, const std::string&) override {
        PulseCall call(server_, Clock::now() + timeout_);
        if (!call.connected()) return false;
        std::uint8_t channels = 0;
        const PulseLibrary& pa = call.library();
        call.finish(
            pa.getSourceInfoByName(call.context(), kDefaultSource, keepSourceChannels, &channels));
        if (channels == 0) return true;
        pa_cvolume volume = uniformVolume(pa, channels, microphoneFraction(level));
        call.finish(
            pa.setSourceVolumeByName(call.context(), kDefaultSource, &volume, nullptr, nullptr));
        return true;
    }

  private:
    std::string server_;
    std::chrono::milliseconds timeout_;
};

}  // namespace

std::unique_ptr<LineVolumeControl> makePulseLineVolume(std::string server,
                                                       std::chrono::milliseconds timeout) {
    return std::make_unique<PulseLineVolume>(std::move(server), timeout);
}

}  // namespace talvo
