// The phone book at 10 000 and 100 000 contacts: importing them from a vCard file (a photo on
// every tenth card) into an empty phone book up to the first sorted list, importing the same
// unchanged file again (nothing may change), and opening the phone book (load, sort, rewrite).
// Each import runs in a process of its own, so its CPU time and its memory peak are its own;
// both are printed for each size.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "records/phone_book_store.h"

extern char** environ;

namespace {

constexpr char kChildFlag[] = "--import-child";

class Scratch {
  public:
    Scratch() {
        char pattern[] = "/tmp/talvo-phone-book-bench-XXXXXX";
        if (!::mkdtemp(pattern)) std::abort();
        path_ = pattern;
    }
    ~Scratch() { std::filesystem::remove_all(path_); }
    std::string prefix() const { return path_ + "/"; }

  private:
    std::string path_;
};

// Written card by card, so the benchmark itself never holds the file.
void writeCards(const std::string& path, int contacts) {
    std::string photo;
    for (int line = 0; line < 400; ++line) photo += " " + std::string(74, 'Q') + "\r\n";
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < contacts; ++i) {
        out << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Contact " << (i * 7919L) % contacts
            << "\r\nN:" << i << ";Contact;;;\r\nTEL;TYPE=WORK:+1 555 " << 100000 + i
            << "\r\nTEL;TYPE=CELL:+88017" << 10000000 + i << "\r\nEMAIL:c" << i
            << "@example.org\r\n";
        if (i % 10 == 0) out << "PHOTO;ENCODING=b;TYPE=JPEG:\r\n" << photo;
        out << "END:VCARD\r\n";
    }
}

struct ChildFigures {
    double cpuSeconds = 0;  // of the import (or of the second import) alone
    double peakMiB = 0;     // of the whole process
    long added = -1;
    long changed = -1;
};

double cpuSecondsNow() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The child: imports `cards` into an empty phone book in `home` (twice when `again`, timing
// the second) and prints its figures.
int runChild(const std::string& cards, const std::string& home, bool again) {
    talvo::PhoneBookStore store{talvo::RecordFiles(home)};
    std::vector<talvo::ContactRow> rows;
    auto progress = [](const talvo::TaskProgress&) {};
    double start = cpuSecondsNow();
    auto result = store.syncFromContacts(cards, rows, progress);
    if (again) {
        rows.clear();
        start = cpuSecondsNow();
        result = store.syncFromContacts(cards, rows, progress);
    }
    double cpu = cpuSecondsNow() - start;
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("%f %f %d %d\n", cpu, static_cast<double>(usage.ru_maxrss) / 1024.0,
                result.summary.added, result.summary.changed);
    return 0;
}

ChildFigures importInChild(const std::string& cards, bool again) {
    Scratch home;
    int out[2];
    if (::pipe(out) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string self = std::filesystem::read_symlink("/proc/self/exe");
    std::string homePrefix = home.prefix();
    std::string mode = again ? "again" : "once";
    std::vector<char*> argv = {self.data(),
                               const_cast<char*>(kChildFlag),
                               const_cast<char*>(cards.c_str()),
                               homePrefix.data(),
                               mode.data(),
                               nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ) != 0)
        std::abort();
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    char text[256] = {};
    std::size_t got = 0;
    while (got + 1 < sizeof text) {
        ssize_t n = ::read(out[0], text + got, sizeof text - 1 - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ChildFigures figures;
    std::sscanf(text, "%lf %lf %ld %ld", &figures.cpuSeconds, &figures.peakMiB, &figures.added,
                &figures.changed);
    return figures;
}

void runImport(benchmark::State& state, bool again) {
    const int contacts = static_cast<int>(state.range(0));
    Scratch source;
    std::string cards = source.prefix() + "contacts.vcf";
    writeCards(cards, contacts);
    ChildFigures last;
    for (auto _ : state) {
        last = importInChild(cards, again);
        state.SetIterationTime(last.cpuSeconds);
        long expectedAdded = again ? 0 : contacts;
        if (last.added != expectedAdded || last.changed != 0) state.SkipWithError("wrong import");
    }
    state.counters["source_MiB"] =
        static_cast<double>(std::filesystem::file_size(cards)) / (1 << 20);
    state.counters["peak_rss_MiB"] = last.peakMiB;
}

void BM_ImportVCards(benchmark::State& state) {
    runImport(state, false);
}
BENCHMARK(BM_ImportVCards)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

// The same file imported a second time: every card is found unchanged.
void BM_ReimportUnchangedVCards(benchmark::State& state) {
    runImport(state, true);
}
BENCHMARK(BM_ReimportUnchangedVCards)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

void BM_OpenTenThousandContactPhoneBook(benchmark::State& state) {
    constexpr int kContacts = 10000;
    Scratch home;
    talvo::RecordFiles files(home.prefix());
    talvo::PhoneBookStore store{files};
    for (int i = 0; i < kContacts; ++i) {
        talvo::PhoneBookRecord record = talvo::encodePhoneBookRecord(
            {"1", "Contact " + std::to_string((i * 7919) % kContacts), "", "", std::to_string(i)});
        files.appendRecord(talvo::kPhoneBookFile, &record, sizeof record);
    }
    for (auto _ : state) {
        auto rows = store.reloadSorted();
        if (rows.size() != kContacts) state.SkipWithError("short phone book");
    }
}
BENCHMARK(BM_OpenTenThousandContactPhoneBook)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], kChildFlag) == 0)
        return runChild(argv[2], argv[3], std::strcmp(argv[4], "again") == 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
