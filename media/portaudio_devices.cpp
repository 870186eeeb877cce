#include "media/portaudio_devices.h"

#include <portaudio.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "media/device_audio_engine.h"
#include "media/device_selection.h"

namespace talvo {
namespace {

constexpr double kSampleRate = 8000;
// Short enough for conversation, long enough that a busy machine does not starve the device.
constexpr double kMinLatencySeconds = 0.04;

// An open, started blocking stream; closed under the PortAudio lock.
class Stream {
  public:
    Stream() = default;
    ~Stream() {
        if (stream_ == nullptr) return;
        std::lock_guard<std::mutex> guard(portAudioLock());
        Pa_AbortStream(stream_);
        Pa_CloseStream(stream_);
    }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    bool open(PaDeviceIndex device, bool input) {
        std::lock_guard<std::mutex> guard(portAudioLock());
        const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
        if (info == nullptr) return false;
        PaStreamParameters p{};
        p.device = device;
        p.channelCount = 1;
        p.sampleFormat = paInt16;
        p.suggestedLatency =
            std::max(input ? info->defaultLowInputLatency : info->defaultLowOutputLatency,
                     kMinLatencySeconds);
        PaError e = Pa_OpenStream(&stream_, input ? &p : nullptr, input ? nullptr : &p, kSampleRate,
                                  kFrameSamples, paNoFlag, nullptr, nullptr);
        if (e != paNoError) {
            stream_ = nullptr;
            return false;
        }
        if (Pa_StartStream(stream_) != paNoError) {
            Pa_CloseStream(stream_);
            stream_ = nullptr;
            return false;
        }
        const PaStreamInfo* streamInfo = Pa_GetStreamInfo(stream_);
        if (streamInfo != nullptr) {
            double seconds = input ? streamInfo->inputLatency : streamInfo->outputLatency;
            latencyMs_ = static_cast<int>(std::lround(seconds * 1000));
        }
        return true;
    }

    PaStream* get() const { return stream_; }
    int latencyMs() const { return latencyMs_; }

  private:
    PaStream* stream_ = nullptr;
    int latencyMs_ = 0;
};

class PortAudioMicrophone final : public MicrophoneInput {
  public:
    bool open(PaDeviceIndex device) { return stream_.open(device, true); }
    bool read(std::int16_t* frame) override { return readFrames(frame, 1); }
    bool readFrames(std::int16_t* frames, std::size_t count) override {
        // An overflow lost older samples but delivered these.
        PaError e = Pa_ReadStream(stream_.get(), frames, count * kFrameSamples);
        return e == paNoError || e == paInputOverflowed;
    }
    int latencyMs() const override { return stream_.latencyMs(); }

  private:
    Stream stream_;
};

class PortAudioSpeaker final : public SpeakerOutput {
  public:
    bool open(PaDeviceIndex device) { return stream_.open(device, false); }
    bool write(const std::int16_t* frame) override {
        // An underflow was a gap before this frame; the frame itself went out.
        PaError e = Pa_WriteStream(stream_.get(), frame, kFrameSamples);
        return e == paNoError || e == paOutputUnderflowed;
    }
    int latencyMs() const override { return stream_.latencyMs(); }

  private:
    Stream stream_;
};

PaDeviceIndex inputDevice(const std::string& name) {
    std::vector<PortAudioDevice> devices = listPortAudioDevices(true);
    std::vector<std::string> names;
    for (const PortAudioDevice& d : devices) names.push_back(d.name);
    std::optional<std::size_t> chosen = name.empty() ? std::nullopt : chooseDevice(names, name);
    if (chosen) return devices[*chosen].index;
    std::lock_guard<std::mutex> guard(portAudioLock());
    return Pa_GetDefaultInputDevice();
}

PaDeviceIndex outputDevice() {
    std::lock_guard<std::mutex> guard(portAudioLock());
    return Pa_GetDefaultOutputDevice();
}

}  // namespace

std::unique_ptr<MicrophoneInput> PortAudioDevices::openMicrophone(const std::string& name) {
    if (!session_.ok()) return nullptr;
    PaDeviceIndex device = inputDevice(name);
    if (device == paNoDevice) return nullptr;
    auto mic = std::make_unique<PortAudioMicrophone>();
    if (!mic->open(device)) return nullptr;
    return mic;
}

std::unique_ptr<SpeakerOutput> PortAudioDevices::openSpeaker() {
    if (!session_.ok()) return nullptr;
    PaDeviceIndex device = outputDevice();
    if (device == paNoDevice) return nullptr;
    auto speaker = std::make_unique<PortAudioSpeaker>();
    if (!speaker->open(device)) return nullptr;
    return speaker;
}

std::unique_ptr<AudioEngine> makePortAudioEngine() {
    return std::make_unique<DeviceAudioEngine>(std::make_unique<PortAudioDevices>());
}

}  // namespace talvo
