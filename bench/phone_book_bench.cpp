// The phone book at 10 000 contacts: importing them from a vCard file (a photo on every tenth
// card) into an empty phone book up to the first sorted list, and opening the phone book
// (load, sort, rewrite). Goals: under 1 s and under 200 ms of CPU time. Prints the memory
// peak of the process.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "records/phone_book_store.h"

namespace {

constexpr int kContacts = 10000;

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

std::string generatedCards() {
    std::string photo;
    for (int line = 0; line < 400; ++line) photo += " " + std::string(74, 'Q') + "\r\n";
    std::string text;
    for (int i = 0; i < kContacts; ++i) {
        text += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Contact " +
                std::to_string((i * 7919) % kContacts) + "\r\nN:" + std::to_string(i) +
                ";Contact;;;\r\nTEL;TYPE=WORK:+1 555 " + std::to_string(100000 + i) +
                "\r\nTEL;TYPE=CELL:+88017" + std::to_string(10000000 + i) + "\r\nEMAIL:c" +
                std::to_string(i) + "@example.org\r\n";
        if (i % 10 == 0) text += "PHOTO;ENCODING=b;TYPE=JPEG:\r\n" + photo;
        text += "END:VCARD\r\n";
    }
    return text;
}

void reportPeak(benchmark::State& state) {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_ImportTenThousandVCards(benchmark::State& state) {
    Scratch source;
    std::string cards = source.prefix() + "contacts.vcf";
    std::ofstream(cards, std::ios::binary) << generatedCards();
    for (auto _ : state) {
        state.PauseTiming();
        Scratch home;
        talvo::PhoneBookStore store{talvo::RecordFiles(home.prefix())};
        state.ResumeTiming();
        std::vector<talvo::ContactRow> rows;
        int reports = 0;
        auto result = store.syncFromContacts(cards, rows,
                                             [&reports](const talvo::TaskProgress&) { ++reports; });
        if (result.summary.added != kContacts || rows.size() != kContacts)
            state.SkipWithError("short import");
        benchmark::DoNotOptimize(reports);
    }
    state.counters["source_MiB"] =
        static_cast<double>(std::filesystem::file_size(cards)) / (1 << 20);
    reportPeak(state);
}
BENCHMARK(BM_ImportTenThousandVCards)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_OpenTenThousandContactPhoneBook(benchmark::State& state) {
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
    reportPeak(state);
}
BENCHMARK(BM_OpenTenThousandContactPhoneBook)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
