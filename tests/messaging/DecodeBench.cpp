// What a message picture costs the frame: a 1080 x 1920 JPEG decoded on the main thread (the
// whole decode blocks the frame) against the same decode handed to the decoder's worker (the
// main thread pays only for handing it over and for taking the pixels back).
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <chrono>
#include <string>

#include "platform/qt/QtImageDecoder.h"

namespace {

std::string PortraitJpeg() {
    QImage image(1080, 1920, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 1080, 1920);
    gradient.setColorAt(0, QColor(20, 80, 40));
    gradient.setColorAt(1, QColor(230, 180, 40));
    painter.fillRect(image.rect(), gradient);
    for (int i = 0; i < 200; ++i) painter.drawEllipse((i * 97) % 1080, (i * 193) % 1920, 60, 60);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return bytes.toStdString();
}

void EnsureApp() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
}

const std::string& Jpeg() {
    EnsureApp();
    static const std::string bytes = PortraitJpeg();
    return bytes;
}

void BM_DecodeOnTheMainThread(benchmark::State& state) {
    for (auto _ : state) {
        auto image = PlatformQt::QtImageDecoder::DecodeNow(Jpeg(), {});
        benchmark::DoNotOptimize(image.rgba.data());
    }
    state.SetLabel(std::to_string(Jpeg().size() / 1024) + " KiB JPEG, 1080 x 1920");
}
BENCHMARK(BM_DecodeOnTheMainThread)->Unit(benchmark::kMillisecond);

// Main-thread time only: starting the decode, then pumping the event loop until the result
// arrives, counting just the time spent inside the calls that deliver it.
void BM_DecodeOffTheMainThread(benchmark::State& state) {
    PlatformQt::QtImageDecoder decoder;
    for (auto _ : state) {
        using Clock = std::chrono::steady_clock;
        auto start = Clock::now();
        bool done = false;
        Clock::duration delivery{};
        decoder.Decode(Jpeg(), {}, [&](Platform::DecodedImage image) {
            auto t = Clock::now();
            benchmark::DoNotOptimize(image.rgba.data());
            done = true;
            delivery = Clock::now() - t;
        });
        auto handOver = Clock::now() - start;
        while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        state.SetIterationTime(std::chrono::duration<double>(handOver + delivery).count());
    }
}
BENCHMARK(BM_DecodeOffTheMainThread)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
