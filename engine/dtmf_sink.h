#pragma once

namespace talvo {

// Keypad digits pressed while the call's media runs, as telephone-event codes (0-9, 10 for
// '*', 11 for '#'). Without one of its own the window hands them to the engine's media path.
class DtmfSink {
  public:
    virtual ~DtmfSink() = default;

    virtual void queueDtmf(int event) = 0;
};

}  // namespace talvo
