#include "platform/diagnostic_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace talvo::diagnostic_log {
namespace {

// Date, time to the millisecond and UTC offset, level, thread, text.
constexpr char kPattern[] = "%Y-%m-%d %H:%M:%S.%e %z [%l] [%t] %v";

struct OpenLog {
    std::mutex mutex;
    std::shared_ptr<spdlog::logger> logger;
    std::string path;
};

// Never destroyed: threads that outlive main() (an SMS sender, say) may still write.
OpenLog& openLog() {
    static OpenLog* log = new OpenLog;
    return *log;
}

std::shared_ptr<spdlog::logger> currentLogger() {
    OpenLog& log = openLog();
    std::lock_guard<std::mutex> guard(log.mutex);
    return log.logger;
}

bool isRegularOrMissing(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return errno == ENOENT;
    return S_ISREG(info.st_mode);
}

// Owner-only from the first byte: the file is made before the library opens it, and one that
// existed with wider rights is narrowed.
spdlog::file_event_handlers ownerOnly() {
    spdlog::file_event_handlers handlers;
    handlers.before_open = [](const spdlog::filename_t& name) {
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
    };
    handlers.after_open = [](const spdlog::filename_t&, std::FILE* file) {
        struct stat info {};
        int fd = ::fileno(file);
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) ::fchmod(fd, 0600);
    };
    return handlers;
}

spdlog::level::level_enum levelOf(Level level) {
    switch (level) {
        case Level::Debug:
            return spdlog::level::debug;
        case Level::Info:
            return spdlog::level::info;
        case Level::Warning:
            return spdlog::level::warn;
        case Level::Error:
            return spdlog::level::err;
    }
    return spdlog::level::info;
}

}  // namespace

bool open(const std::string& path, std::string& error) {
    std::shared_ptr<spdlog::logger> logger;
    try {
        spdlog::sink_ptr sink;
        // A regular file turns over when it grows too big; a device or pipe is written as is.
        if (isRegularOrMissing(path)) {
            sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(path, kMaxBytes, kBackups,
                                                                          false, ownerOnly());
        } else {
            sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, false, ownerOnly());
        }
        logger = std::make_shared<spdlog::logger>("talvo-phone", std::move(sink));
    } catch (const spdlog::spdlog_ex& e) {
        error = "cannot write the log " + path + ": " + e.what();
        return false;
    }
    logger->set_pattern(kPattern);
    logger->set_level(spdlog::level::debug);
    logger->flush_on(spdlog::level::debug);
    OpenLog& log = openLog();
    std::lock_guard<std::mutex> guard(log.mutex);
    log.logger = std::move(logger);
    log.path = path;
    return true;
}

void close() {
    OpenLog& log = openLog();
    std::lock_guard<std::mutex> guard(log.mutex);
    log.logger.reset();
    log.path.clear();
}

bool isOpen() {
    return currentLogger() != nullptr;
}

std::string path() {
    OpenLog& log = openLog();
    std::lock_guard<std::mutex> guard(log.mutex);
    return log.path;
}

void write(Level level, std::string_view text) {
    // A copy: the log may be closed on another thread while this line is written.
    if (std::shared_ptr<spdlog::logger> logger = currentLogger())
        logger->log(levelOf(level), "{}", text);
}

std::string defaultPath(const std::string& homePrefix) {
    const char* state = std::getenv("XDG_STATE_HOME");
    std::string directory = state != nullptr && state[0] == '/' ? std::string(state) + "/"
                                                                : homePrefix + ".local/state/";
    return directory + "talvo-phone/talvo-phone.log";
}

bool makeParentDirectories(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        std::string directory = path.substr(0, slash);
        if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

}  // namespace talvo::diagnostic_log
