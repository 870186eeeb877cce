/*
 * Helpers that make files the phone's user cannot read, both when tests run as root and when they
 * do not. Under root, the phone's user is 65534 and files change owner and mode; otherwise only
 * mode bits change. startBesideForeignFile applies them in order before starting the phone, and
 * AsPhoneUser switches this thread's effective ids for a scope.
 */
#include "tests/support/other_user.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace talvo::test {

bool testsRunAsRoot() {
    return ::geteuid() == 0;
}

void makeForeign(const std::string& path) {
    // Root reads files regardless of mode, but the phone runs as 65534, which a root-owned 0600
    // file shuts out. Without root, mode 0 shuts out the owner.
    if (testsRunAsRoot()) {
        (void)!::chown(path.c_str(), 0, 0);
        ::chmod(path.c_str(), S_IRUSR | S_IWUSR);
    } else {
        ::chmod(path.c_str(), 0);
    }
}

void giveToPhoneUser(const std::string& path) {
    if (!testsRunAsRoot()) return;
    (void)!::chown(path.c_str(), kPhoneUserAsRoot, kPhoneGroupAsRoot);
    std::error_code ignored;
    if (!std::filesystem::is_directory(path, ignored)) return;
    // lchown changes the links themselves rather than their targets.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path, ignored))
        (void)!::lchown(entry.path().c_str(), kPhoneUserAsRoot, kPhoneGroupAsRoot);
}

void letEveryoneThrough(const std::string& directory) {
    struct stat st {};
    // The existing bits, including setuid, setgid and sticky, are kept, and read and search are
    // added for group and others.
    if (::stat(directory.c_str(), &st) == 0)
        ::chmod(directory.c_str(), (st.st_mode & 07777) | S_IRGRP | S_IXGRP | S_IROTH | S_IXOTH);
}

void runAsPhoneUser(ChildProcess& process) {
    if (testsRunAsRoot()) process.runAs(kPhoneUserAsRoot, kPhoneGroupAsRoot);
}

bool startBesideForeignFile(PhoneProcess& phone, const OperatorFixture& op, const std::string& home,
                            const std::string& foreign) {
    letEveryoneThrough(op.directory());
    giveToPhoneUser(home);
    makeForeign(foreign);
    runAsPhoneUser(phone.process());
    return phone.start(op, home, {"--user", "1001", "--password", "1234", "--audio", "null"});
}

AsPhoneUser::AsPhoneUser() {
    if (!testsRunAsRoot()) return;
    // The group changes first, because once the effective user is no longer root, setegid is no
    // longer allowed.
    switched_ = ::setegid(kPhoneGroupAsRoot) == 0 && ::seteuid(kPhoneUserAsRoot) == 0;
}

AsPhoneUser::~AsPhoneUser() {
    if (!switched_) return;
    (void)!::seteuid(0);
    (void)!::setegid(0);
}

}  // namespace talvo::test
