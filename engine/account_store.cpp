/*
 * Keeps the account file and the service cache through RecordFiles: the account is read over an
 * existing block and saved whole or emptied, and the service cache is seeded only when absent.
 */
#include "engine/account_store.h"

#include "engine/phone_engine.h"
#include "engine/service_record.h"

namespace talvo {

void writeFirstRunRecordIfMissing(const RecordFiles& files, const Deployment& deployment) {
    if (files.exists(kServiceCacheFile)) return;
    auto image = ServiceRecord::firstRun(deployment).toImage();
    files.replaceWhole(kServiceCacheFile, image.data(), image.size());
}

bool loadAccount(const RecordFiles& files, AccountBlock& account) {
    std::uint8_t image[AccountBlock::kImageSize];
    std::size_t n = files.readSettings(kAccountFile, image, sizeof image);
    // A missing or short file yields fewer bytes, so the block's earlier contents remain beyond
    // them.
    account.overlayImage(image, n);
    return account.userName[0] != '\0';
}

bool saveAccount(const RecordFiles& files, const AccountBlock& account, bool save) {
    if (!save) return files.replaceWhole(kAccountFile, "", 0);
    auto image = account.toImage();
    return files.replaceWhole(kAccountFile, image.data(), image.size());
}

}  // namespace talvo
