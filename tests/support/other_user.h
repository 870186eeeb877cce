#pragma once

#include <sys/types.h>

#include <string>

#include "tests/support/child_process.h"
#include "tests/support/operator_fixture.h"
#include "tests/support/phone_process.h"

// Files the phone's user cannot read, made the way they come about: left behind by another
// user (an earlier run as root, say). Run as root, the tests run the phone, or a block of test
// code, as "nobody" and leave such a file root's, readable by its owner only; run as a normal
// user, they make the file unreadable to its owner, the user itself.
namespace talvo::test {

inline constexpr uid_t kPhoneUserAsRoot = 65534;  // nobody
inline constexpr gid_t kPhoneGroupAsRoot = 65534;

bool testsRunAsRoot();

// Makes `path` (a file there) one the phone's user cannot read or write.
void makeForeign(const std::string& path);
// Gives `path` (a file or a directory with everything in it) to the phone's user.
void giveToPhoneUser(const std::string& path);
// Lets every user pass through and list `directory` (a test's own directories are owner-only).
void letEveryoneThrough(const std::string& directory);
// The next start of `process` runs it as the phone's user.
void runAsPhoneUser(ChildProcess& process);

// Starts `phone` (account 1001, no sound) as the phone's user on `home`, in which the file
// `foreign` is left to another user: `home` is given to the phone's user and the operator's
// directory opened to it first.
bool startBesideForeignFile(PhoneProcess& phone, const OperatorFixture& op, const std::string& home,
                            const std::string& foreign);

// Within its life, this thread's code runs as the phone's user (the effective user and group;
// nothing changes for a normal user).
class AsPhoneUser {
  public:
    AsPhoneUser();
    ~AsPhoneUser();
    AsPhoneUser(const AsPhoneUser&) = delete;
    AsPhoneUser& operator=(const AsPhoneUser&) = delete;

  private:
    bool switched_ = false;
};

}  // namespace talvo::test
