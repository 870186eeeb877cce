#pragma once

#include <functional>

#include "engine/deployment.h"
#include "engine/phone_engine.h"
#include "engine/service_record.h"
#include "records/record_files.h"

namespace talvo::test {

// Changes what the engine knows of the operator's servers the way a start does: the cached
// service record (the deployment's first-run record when there is none) with `change` applied
// is written to the service cache, and the engine reads the cache.
void changeCachedService(PhoneEngine& engine, const RecordFiles& files,
                         const Deployment& deployment,
                         const std::function<void(ServiceRecord&)>& change);

}  // namespace talvo::test
