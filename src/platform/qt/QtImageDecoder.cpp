#include "platform/qt/QtImageDecoder.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QMetaObject>
#include <QObject>
#include <QThreadPool>

namespace PlatformQt {

QtImageDecoder::QtImageDecoder()
    : _pool(std::make_unique<QThreadPool>()), _context(std::make_unique<QObject>()) {
    _pool->setMaxThreadCount(2);
}

QtImageDecoder::~QtImageDecoder() {
    _pool->waitForDone();
    // Results already posted die with the context: Qt drops queued calls to a deleted object.
    _context.reset();
}

Platform::DecodedImage QtImageDecoder::DecodeNow(const std::string& bytes,
                                                 const Platform::ImageLimits& limits) {
    Platform::DecodedImage out;
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    QByteArray format = reader.format().toLower();
    if (format != "png" && format != "jpeg" && format != "jpg") {
        out.error = bytes.empty() ? "The picture is empty" : "The data is not a PNG or JPEG picture";
        return out;
    }
    // The header's dimensions, before any pixel memory is taken.
    QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) {
        out.error = "The picture's size cannot be read";
        return out;
    }
    if (size.width() > limits.maxWidth || size.height() > limits.maxHeight ||
        static_cast<long long>(size.width()) * size.height() > limits.maxPixels) {
        out.error = "The picture is " + std::to_string(size.width()) + " x " + std::to_string(size.height()) +
                    " pixels, more than the " + std::to_string(limits.maxWidth) + " x " +
                    std::to_string(limits.maxHeight) + " allowed";
        return out;
    }
    // Qt's own allocation limit guards the decode as well, in megabytes of pixel memory.
    reader.setAllocationLimit(static_cast<int>(limits.maxPixels * 4 / (1024 * 1024) + 1));
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        out.error = "The picture cannot be decoded: " + reader.errorString().toStdString();
        return out;
    }
    image = image.convertToFormat(QImage::Format_RGBA8888);
    out.width = image.width();
    out.height = image.height();
    out.rgba.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 4);
    const size_t row = static_cast<size_t>(out.width) * 4;
    for (int y = 0; y < out.height; ++y) {
        const uchar* line = image.constScanLine(y);
        std::copy(line, line + row,
                  out.rgba.begin() + static_cast<std::ptrdiff_t>(row * static_cast<size_t>(y)));
    }
    return out;
}

void QtImageDecoder::Decode(std::string bytes, Platform::ImageLimits limits, Platform::DecodeCallback done) {
    // The destructor waits for the pool before the context goes, so it outlives every worker.
    QObject* context = _context.get();
    _pool->start([context, bytes = std::move(bytes), limits, done = std::move(done)]() mutable {
        auto result = std::make_shared<Platform::DecodedImage>(DecodeNow(bytes, limits));
        // Hands the pixels back to the main thread through the context's event queue.
        QMetaObject::invokeMethod(
            context, [result, done = std::move(done)]() mutable { done(std::move(*result)); },
            Qt::QueuedConnection);
    });
}

}  // namespace PlatformQt
