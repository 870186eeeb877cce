#pragma once

#include "engine/account_block.h"
#include "engine/deployment.h"
#include "records/record_files.h"

namespace talvo {

// Writes the first-run service record when no service cache exists yet.
void writeFirstRunRecordIfMissing(const RecordFiles& files, const Deployment& deployment);

// Reads the saved account over `account`; true when it names a user.
bool loadAccount(const RecordFiles& files, AccountBlock& account);

// With `save` on writes the 150-byte account image; otherwise empties the account file so the
// next start asks again.
bool saveAccount(const RecordFiles& files, const AccountBlock& account, bool save);

}  // namespace talvo
