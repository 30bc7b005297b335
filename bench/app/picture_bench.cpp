// Loading a 4096 x 4096 PNG as a sprite: the whole load (open, size check, decode, conversion to
// sprite colours) next to Qt's decode alone, for an opaque and a translucent picture. The
// pictures are written to a temporary folder at start; items per second count pixels.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>

#include "picture_loader.h"

namespace {

constexpr int Side = 4096;

/// A picture with smooth gradients and a little noise, so it compresses about as a photo does.
QImage Picture(bool translucent)
{
    QImage image(Side, Side, translucent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    std::uint32_t noise = 12345;
    for (int y = 0; y < Side; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < Side; ++x) {
            noise = noise * 1664525U + 1013904223U;
            const int jitter = static_cast<int>(noise >> 29);
            row[x] = qRgba((x / 16 + jitter) & 0xFF, (y / 16 + jitter) & 0xFF,
                           ((x + y) / 32 + jitter) & 0xFF, translucent ? (x + y) & 0xFF : 0xFF);
        }
    }
    return image;
}

void SetPixelsProcessed(benchmark::State& state)
{
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * Side * Side);
}

void BM_LoadPicture(benchmark::State& state, const char* fileName)
{
    for (auto _ : state) {
        const lens::SpriteBitmap sprite = LoadPicture(QString::fromLatin1(fileName));
        benchmark::DoNotOptimize(sprite.Pixel(0, 0));
    }
    SetPixelsProcessed(state);
}

/// Qt's decoding alone, for comparison: what the load adds is the rest.
void BM_QtDecodeOnly(benchmark::State& state, const char* fileName)
{
    for (auto _ : state) {
        QImageReader reader(QString::fromLatin1(fileName));
        const QImage image = reader.read();
        benchmark::DoNotOptimize(image.constBits());
    }
    SetPixelsProcessed(state);
}

BENCHMARK_CAPTURE(BM_LoadPicture, opaque, "opaque.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_QtDecodeOnly, opaque, "opaque.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadPicture, translucent, "translucent.png")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_QtDecodeOnly, translucent, "translucent.png")
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir directory;
    if (!directory.isValid() || !QDir::setCurrent(directory.path())) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    for (const bool translucent : {false, true}) {
        const QString name = translucent ? "translucent.png" : "opaque.png";
        if (!Picture(translucent).save(name, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
            return 1;
        }
        std::printf("%s: %lld bytes\n", qPrintable(name),
                    static_cast<long long>(QFileInfo(name).size()));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
