#pragma once

#include <pulse/pulseaudio.h>

namespace talvo {

// The sound server's client library, loaded when it is first needed rather than linked: a
// phone that never sets a line volume (a terminal phone without sound devices, say) never
// maps it, nor the dozens of libraries it brings (X11's among them).
struct PulseLibrary {
    decltype(&pa_mainloop_new) mainloopNew;
    decltype(&pa_mainloop_free) mainloopFree;
    decltype(&pa_mainloop_get_api) mainloopGetApi;
    decltype(&pa_mainloop_prepare) mainloopPrepare;
    decltype(&pa_mainloop_poll) mainloopPoll;
    decltype(&pa_mainloop_dispatch) mainloopDispatch;
    decltype(&pa_context_new) contextNew;
    decltype(&pa_context_connect) contextConnect;
    decltype(&pa_context_disconnect) contextDisconnect;
    decltype(&pa_context_unref) contextUnref;
    decltype(&pa_context_get_state) contextGetState;
    decltype(&pa_context_get_sink_info_by_name) getSinkInfoByName;
    decltype(&pa_context_get_source_info_by_name) getSourceInfoByName;
    decltype(&pa_context_set_sink_volume_by_name) setSinkVolumeByName;
    decltype(&pa_context_set_source_volume_by_name) setSourceVolumeByName;
    decltype(&pa_operation_get_state) operationGetState;
    decltype(&pa_operation_cancel) operationCancel;
    decltype(&pa_operation_unref) operationUnref;
    decltype(&pa_cvolume_set) cvolumeSet;
};

// The library, loaded at the first call; nullptr when it is not installed (or lacks a
// function). Stays loaded for the life of the process.
const PulseLibrary* pulseLibrary();

}  // namespace talvo
