/*
 * Sets speaker and microphone levels through the ALSA simple mixer interface, and lists the
 * system's sound cards. AlsaLineVolume opens a fresh AlsaMixer for each request. The speaker uses
 * the "default" device. The microphone uses the "hw:N" card that findMixerForDevice picks for the
 * input device's name. AlsaMixer closes its handle when destroyed, so each mixer lives only for
 * one set call, and mixerValue converts a level into each control's own range.
 */
#include <alsa/asoundlib.h>

#include <cstdlib>
#include <initializer_list>

#include "media/device_selection.h"
#include "media/line_volume.h"
#include "media/quiet_sound_libraries.h"

namespace talvo {
namespace {

// One mixer, opened and loaded for the length of a call.
class AlsaMixer {
  public:
    explicit AlsaMixer(const std::string& device) {
        // A failed open leaves mixer_ null, which find() treats as a mixer with no controls.
        if (snd_mixer_open(&mixer_, 0) < 0) {
            mixer_ = nullptr;
            return;
        }
        // Attach, register and load must all succeed, in this order, before elements can be
        // walked. Any failure closes the half-set-up handle and nulls mixer_, so the destructor
        // does not close it again.
        if (snd_mixer_attach(mixer_, device.c_str()) < 0 ||
            snd_mixer_selem_register(mixer_, nullptr, nullptr) < 0 || snd_mixer_load(mixer_) < 0) {
            snd_mixer_close(mixer_);
            mixer_ = nullptr;
        }
    }
    ~AlsaMixer() {
        if (mixer_ != nullptr) snd_mixer_close(mixer_);
    }
    // Copies are deleted because two copies would both close the same handle.
    AlsaMixer(const AlsaMixer&) = delete;
    AlsaMixer& operator=(const AlsaMixer&) = delete;

    // The first control whose name holds `part` (or equals it, with `exact`) and that has a
    // playback (or capture) volume.
    snd_mixer_elem_t* find(const std::string& part, bool exact, bool capture) const {
        if (mixer_ == nullptr) return nullptr;
        for (snd_mixer_elem_t* e = snd_mixer_first_elem(mixer_); e != nullptr;
             e = snd_mixer_elem_next(e)) {
            std::string name = snd_mixer_selem_get_name(e);
            // Without exact, "Mic" also matches any name containing it, such as "Front Mic"; the
            // first match in the mixer's order wins.
            bool named = exact ? name == part : name.find(part) != std::string::npos;
            bool hasVolume = capture ? snd_mixer_selem_has_capture_volume(e) != 0
                                     : snd_mixer_selem_has_playback_volume(e) != 0;
            if (named && hasVolume) return e;
        }
        return nullptr;
    }

  private:
    snd_mixer_t* mixer_ = nullptr;
};

void setPlayback(snd_mixer_elem_t* e, int level) {
    long minimum = 0;
    long maximum = 0;
    // If the range cannot be read, the control is left as it is.
    if (snd_mixer_selem_get_playback_volume_range(e, &minimum, &maximum) < 0) return;
    snd_mixer_selem_set_playback_volume_all(e, mixerValue(level, minimum, maximum));
}

void setCapture(snd_mixer_elem_t* e, int level) {
    long minimum = 0;
    long maximum = 0;
    if (snd_mixer_selem_get_capture_volume_range(e, &minimum, &maximum) < 0) return;
    snd_mixer_selem_set_capture_volume_all(e, mixerValue(level, minimum, maximum));
}

class AlsaLineVolume final : public LineVolumeControl {
  public:
    explicit AlsaLineVolume(std::vector<SoundCard> (*cards)()) : cards_(cards) {}

    // Returns false only when no sound card is listed. A mixer that fails to open, or has none of
    // the three controls, still returns true with nothing changed.
    bool setSpeaker(int level) override {
        if (cards_().empty()) return false;
        AlsaMixer mixer("default");
        // Only the first name found with a playback volume is set: on a mixer with both Master and
        // PCM, only Master moves.
        for (const char* name : {"Master", "PCM", "Speaker"}) {
            if (snd_mixer_elem_t* e = mixer.find(name, true, false)) {
                setPlayback(e, level);
                break;
            }
        }
        return true;
    }

    bool setMicrophone(int level, const std::string& inputDeviceName) override {
        std::vector<SoundCard> cards = cards_();
        if (cards.empty()) return false;
        std::vector<std::string> names;
        for (const SoundCard& c : cards) names.push_back(c.name);
        // The returned index is used into cards, which names matches position by position.
        const SoundCard& card = cards[findMixerForDevice(inputDeviceName, names)];
        AlsaMixer mixer("hw:" + std::to_string(card.number));
        // An exact "Capture" control is preferred; otherwise the first capture control whose name
        // contains "Mic" is used.
        snd_mixer_elem_t* e = mixer.find("Capture", true, true);
        if (e == nullptr) e = mixer.find("Mic", false, true);
        if (e != nullptr) setCapture(e, level);
        return true;
    }

  private:
    // Called again on every request, so the card list is read fresh each time.
    std::vector<SoundCard> (*cards_)();
};

}  // namespace

std::vector<SoundCard> listSoundCards() {
    quietenSoundLibraries();
    std::vector<SoundCard> cards;
    int number = -1;
    // Starting from -1, snd_card_next steps through the cards and sets number to -1 after the last
    // one; either that or an error ends the loop.
    while (snd_card_next(&number) == 0 && number >= 0) {
        char* name = nullptr;
        if (snd_card_get_name(number, &name) == 0 && name != nullptr) {
            cards.push_back({number, name});
            std::free(name);
        }
    }
    return cards;
}

std::unique_ptr<LineVolumeControl> makeAlsaLineVolume(std::vector<SoundCard> (*cards)()) {
    return std::make_unique<AlsaLineVolume>(cards);
}

}  // namespace talvo
