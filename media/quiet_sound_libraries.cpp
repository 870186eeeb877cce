#include "media/quiet_sound_libraries.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>

#include <initializer_list>

namespace talvo {
namespace {

void ignoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}
void ignoreJackMessage(const char*) {}

}  // namespace

void quietenSoundLibraries() {
    snd_lib_error_set_handler(ignoreAlsaMessage);
    // JACK is loaded only as PortAudio's dependency; its handlers are set where it is there.
    using SetHandler = void (*)(void (*)(const char*));
    for (const char* name : {"jack_set_error_function", "jack_set_info_function"}) {
        if (void* symbol = ::dlsym(RTLD_DEFAULT, name)) {
            reinterpret_cast<SetHandler>(symbol)(ignoreJackMessage);
        }
    }
}

}  // namespace talvo
