#pragma once

namespace talvo {

// Short sounds of the phone window (key tones, dialling and hang-up), named by their sound
// number. Playing never blocks and never falls back to a system sound. The audio layer
// provides the working one; this one is silent.
class KeyTonePlayer {
  public:
    virtual ~KeyTonePlayer() = default;

    virtual void play(int sound) { (void)sound; }
};

}  // namespace talvo
