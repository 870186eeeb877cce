#pragma once

#include "engine/service_record.h"
#include "sip/wire_transform.h"

namespace talvo {

// The wire transform as the service record currently sets it.
inline WireSettings wireSettingsOf(const ServiceRecord& record) {
    WireSettings settings{};
    settings.prefix = record.wirePrefix;
    settings.prefixLength = record.prefixLength;
    settings.suffix = record.wireSuffix;
    settings.suffixLength = record.suffixLength;
    settings.key = record.wireKey;
    settings.keyLength = record.keyLength;
    settings.xorMode = record.wireXorMode != 0;
    return settings;
}

}  // namespace talvo
