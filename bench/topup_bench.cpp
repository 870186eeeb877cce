// 100 top-ups through the substitute operator's top-up server, each a whole dialogue on its
// own connection (login, countries, operators, quote, request, result, close), driven by the
// phone's top-up client. Prints the time per top-up and the client's CPU time per top-up.
#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

#include "services/topup_client.h"
#include "tests/support/operator_fixture.h"

namespace {

using namespace std::chrono;

// Counts what the dialogue showed, so the driver can wait for each step.
class CountingView : public talvo::TopUpView {
  public:
    void showTopUpOperators(const std::vector<talvo::TopUpOperatorChoice>&) override { bump(); }
    void showTopUpQuote(const talvo::TopUpQuote&) override { bump(); }
    void showTopUpProgress(std::string_view text) override {
        if (text != talvo::kTopUpInProgress) bump();
    }
    void showTopUpMessage(std::string_view, std::string_view, talvo::TopUpIcon) override { bump(); }
    // Waits until `count` events have been seen in all.
    bool waitFor(int count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, seconds(5), [&] { return events_ >= count; });
    }

  private:
    void bump() {
        std::lock_guard<std::mutex> guard(mutex_);
        ++events_;
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    int events_ = 0;
};

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::atoi(argv[1]) : 100;
    talvo::test::OperatorFixture op;
    if (!op.start({"--topup", talvo::test::OperatorFixture::kFirstSpare})) {
        std::fprintf(stderr, "operator did not start\n");
        return 1;
    }
    std::string home = op.directory() + "/home/";
    std::filesystem::create_directories(home);
    talvo::RecordFiles files(home);
    CountingView view;
    talvo::TopUpClient client(talvo::TopUpLogStore(files), view);
    const talvo::Ipv4Endpoint server = op.spareEndpoint(0);
    int events = 0;
    double cpuStart = cpuSeconds();
    auto start = steady_clock::now();
    for (int i = 0; i < runs; ++i) {
        if (!client.open(server, "1001", "1234") || !view.waitFor(events += 1) ||
            !client.requestPrice("0171" + std::to_string(i), "10", "Robi", "") ||
            !view.waitFor(events += 1) || !client.confirm() || !view.waitFor(events += 1)) {
            std::fprintf(stderr, "top-up %d did not finish\n", i);
            return 1;
        }
        client.closeProgress();
        client.close();
    }
    double wall = duration<double, std::milli>(steady_clock::now() - start).count();
    double cpu = cpuSeconds() - cpuStart;
    auto rows = talvo::TopUpLogStore(files).listTopUps();
    std::printf("%d top-ups: %.2f ms each (wall), client CPU %.1f us each; log holds %zu\n", runs,
                wall / runs, cpu * 1e6 / runs, rows.size());
    return 0;
}
