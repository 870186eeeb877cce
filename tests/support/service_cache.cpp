/*
 * Lets a test rewrite the engine's cached service record and have the engine load the result.
 */
#include "tests/support/service_cache.h"

namespace talvo::test {

void changeCachedService(PhoneEngine& engine, const RecordFiles& files,
                         const Deployment& deployment,
                         const std::function<void(ServiceRecord&)>& change) {
    ServiceRecord record = ServiceRecord::firstRun(deployment);
    // When the cache file can be read, its image is overlaid on the deployment's first-run record
    // before change runs.
    if (auto cached = files.readWhole(kServiceCacheFile))
        record.overlayImage(cached->data(), cached->size());
    change(record);
    auto image = record.toImage();
    files.replaceWhole(kServiceCacheFile, image.data(), image.size());
    // The reload follows the file replacement, so the engine reads the changed record.
    engine.loadServiceCache();
}

}  // namespace talvo::test
