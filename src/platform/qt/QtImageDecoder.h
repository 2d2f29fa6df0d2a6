#pragma once
// The platform picture decoder on Qt's image readers (PNG and JPEG only). Create it and call it
// on the main thread; the decoding runs on a worker pool of its own and the result comes back
// through Qt's event loop. Destroying it waits for decodes under way and drops their results.
#include <memory>
#include <string>

#include "platform/ImageDecoder.h"

class QObject;
class QThreadPool;

namespace PlatformQt {

class QtImageDecoder final : public Platform::IImageDecoder {
public:
    QtImageDecoder();
    ~QtImageDecoder() override;

    void Decode(std::string bytes, Platform::ImageLimits limits, Platform::DecodeCallback done) override;

    // The same work on the calling thread (benchmarks, tools).
    static Platform::DecodedImage DecodeNow(const std::string& bytes, const Platform::ImageLimits& limits);

private:
    std::unique_ptr<QThreadPool> _pool;
    std::unique_ptr<QObject> _context;  // lives on the main thread; results are posted to it
};

}  // namespace PlatformQt
