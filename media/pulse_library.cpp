#include "media/pulse_library.h"

#include <dlfcn.h>

#include <optional>

namespace talvo {
namespace {

template <typename Function>
bool find(void* library, const char* name, Function& into) {
    into = reinterpret_cast<Function>(::dlsym(library, name));
    return into != nullptr;
}

std::optional<PulseLibrary> load() {
    void* library = ::dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return std::nullopt;
    PulseLibrary p{};
    bool complete =
        find(library, "pa_mainloop_new", p.mainloopNew) &&
        find(library, "pa_mainloop_free", p.mainloopFree) &&
        find(library, "pa_mainloop_get_api", p.mainloopGetApi) &&
        find(library, "pa_mainloop_prepare", p.mainloopPrepare) &&
        find(library, "pa_mainloop_poll", p.mainloopPoll) &&
        find(library, "pa_mainloop_dispatch", p.mainloopDispatch) &&
        find(library, "pa_context_new", p.contextNew) &&
        find(library, "pa_context_connect", p.contextConnect) &&
        find(library, "pa_context_disconnect", p.contextDisconnect) &&
        find(library, "pa_context_unref", p.contextUnref) &&
        find(library, "pa_context_get_state", p.contextGetState) &&
        find(library, "pa_context_get_sink_info_by_name", p.getSinkInfoByName) &&
        find(library, "pa_context_get_source_info_by_name", p.getSourceInfoByName) &&
        find(library, "pa_context_set_sink_volume_by_name", p.setSinkVolumeByName) &&
        find(library, "pa_context_set_source_volume_by_name", p.setSourceVolumeByName) &&
        find(library, "pa_operation_get_state", p.operationGetState) &&
        find(library, "pa_operation_cancel", p.operationCancel) &&
        find(library, "pa_operation_unref", p.operationUnref) &&
        find(library, "pa_cvolume_set", p.cvolumeSet);
    // Kept loaded even when incomplete: it may be in use by another part of the process.
    if (!complete) return std::nullopt;
    return p;
}

}  // namespace

const PulseLibrary* pulseLibrary() {
    static const std::optional<PulseLibrary> loaded = load();
    return loaded ? &*loaded : nullptr;
}

}  // namespace talvo
