// Copying another program's clipboard on a real X server (Xvfb): what the paste waits for before
// it can offer its text, for plain text and for a 1 MB image (which GTK sends incrementally).

#include "support/DesktopProgram.h"
#include "support/DesktopSession.h"
#include "support/GtkClipboardClient.h"
#include "support/NoiseImage.h"

#include "core/async/Spawn.h"
#include "platform/async/QtExecutor.h"
#include "platform/clipboard/X11Clipboard.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>

namespace {

using namespace ovrin;
using namespace ovrin::platform;

// The desktop, the QGuiApplication on it (Qt's clipboard is the X server's only on xcb) and a
// GTK program to own the clipboard, made once; the application goes before its X server.
struct Desktop {
    std::unique_ptr<test::DesktopSession> session = std::make_unique<test::DesktopSession>();
    std::unique_ptr<QGuiApplication> application;
    std::unique_ptr<QtExecutor> executor;
    std::unique_ptr<X11Clipboard> clipboard;
    std::unique_ptr<test::GtkClipboardClient> owner;

    Desktop() {
        application = test::makeGuiApplication();
        executor = std::make_unique<QtExecutor>();
        clipboard = std::make_unique<X11Clipboard>();
        owner = std::make_unique<test::GtkClipboardClient>(session->folder());
    }
    ~Desktop() {
        owner.reset();
        clipboard.reset();
        executor.reset();
        application.reset();
    }
};

Desktop& desktop() {
    static Desktop made;
    return made;
}

using test::noisePng;

void copyRepeatedly(benchmark::State& state, const test::Targets& offered) {
    auto& on = desktop();
    if (!on.owner->offer(offered)) throw std::runtime_error("the GTK program did not take the clipboard");
    std::size_t bytes = 0;
    for (const auto& [target, data] : offered) bytes += data.size();
    for (auto _ : state) {
        auto task = async::spawn(*on.executor, on.clipboard->copyItems());
        while (!task.isDone()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (!task.get()) throw std::runtime_error("the copy failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_CopyText(benchmark::State& state) {
    const std::string text = "A sentence the user copied, long enough to be a sentence.";
    copyRepeatedly(state, {{"UTF8_STRING", text}, {"text/plain;charset=utf-8", text}, {"text/plain", text}});
}
BENCHMARK(BM_CopyText)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

void BM_CopyImage1MB(benchmark::State& state) {
    static const std::string png = noisePng(580);
    state.counters["image_bytes"] = static_cast<double>(png.size());
    copyRepeatedly(state, {{"image/png", png}});
}
BENCHMARK(BM_CopyImage1MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

}  // namespace

BENCHMARK_MAIN();
