// Pictures from the web: good PNG and JPEG bytes become runtime pictures of the right size and
// colour that go when the last handle does; every bad download or bad picture is an error.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/RemoteImages.h"
#include "framework/support/FakeHttp.h"
#include "framework/support/FrameworkReset.h"
#include "platform/qt/QtImageDecoder.h"
#include "runtime/Images.h"

namespace {

// Fills the picture with one colour and writes it to memory in the named format, so a test can
// predict any pixel. RGB32 stores no transparency, so a decoded copy must come back with alpha
// 255.
std::string Encode(int width, int height, const char* format, QColor colour = QColor(200, 40, 30)) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes.toStdString();
}

// Bitwise CRC-32 as PNG uses it. The bomb's chunks need a correct checksum, or a decoder could
// refuse them as damaged before their claimed size matters.
uint32_t Crc(const std::string& data) {
    uint32_t crc = 0xffffffffu;
    for (unsigned char c : data) {
        crc ^= c;
        // The mask 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xffffffffu;
}

// PNG stores its numbers with the high byte first: 100000 is 0x186A0 and becomes 00 01 86 A0.
std::string BigEndian(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

// A well-formed PNG header that claims huge dimensions, with a little data after it: a
// picture bomb decodes to gigabytes from a few bytes.
std::string PictureBomb(uint32_t width, uint32_t height) {
    // The explicit length 5 keeps the zero bytes, where a plain literal would end at the first
    // one. Width, height and these five bytes make 4 + 4 + 5 = 13, the chunk length written below.
    std::string ihdr = "IHDR" + BigEndian(width) + BigEndian(height) + std::string("\x08\x06\x00\x00\x00", 5);
    std::string png = "\x89PNG\r\n\x1a\n";
    // The length counts the data without the four type letters, while the checksum covers both, so
    // it is taken over the 17 bytes of ihdr.
    png += BigEndian(13) + ihdr + BigEndian(Crc(ihdr));
    std::string idat = "IDAT" + std::string("\x78\x9c\x63\x60\x00\x00\x00\x02\x00\x01", 10);
    png += BigEndian(10) + idat + BigEndian(Crc(idat));
    return png;
}

class PictureLoader : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        // Qt keeps references to argc and argv for as long as the application object lives, so
        // they are static and not locals of this function.
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
    }
    void SetUp() override {
        decoder = std::make_unique<PlatformQt::QtImageDecoder>();
        // The platform gets a bare pointer while the fixture keeps ownership, which is why
        // TearDown unregisters the decoder before destroying it.
        Platform::SetImageDecoder(decoder.get());
    }
    void TearDown() override {
        Platform::SetImageDecoder(nullptr);
        decoder.reset();
    }
    struct Result {
        std::string error;
        Runtime::ImageHandle image;
    };
    // Loads `url`, answered with `response`, and waits for the result.
    Result Load(const Platform::HttpResponse& response, const std::string& url = "http://pictures/a.png") {
        http.SetResponder([response](const Platform::HttpRequest&) { return response; });
        // An empty optional means no answer yet, which an empty error text could not express,
        // since that means success.
        std::optional<Result> result;
        Torvan::RemoteImages::Load(url, [&](const std::string& error, const Runtime::ImageHandle& image) {
            result = Result{error, image};
        });
        QElapsedTimer timer;
        timer.start();
        // Both queues must turn here: the fake HTTP for the download, and Qt's events for the
        // decoder's result, which is posted back from a worker. The loop gives up after ten
        // seconds.
        while (!result && timer.elapsed() < 10000) {
            http.Pump();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        EXPECT_TRUE(result) << "no result";
        // After a timeout the error is "(none)" and not empty, so a test that expects success
        // stops at its error check.
        return result.value_or(Result{"(none)", nullptr});
    }

    TestSupport::FakeHttp http;
    std::unique_ptr<PlatformQt::QtImageDecoder> decoder;
};

TEST_F(PictureLoader, PngAndJpegBecomeRuntimePicturesThatGoWithTheirLastHandle) {
    for (const char* format : {"PNG", "JPG"}) {
        SCOPED_TRACE(format);
        Result r = Load(TestSupport::FakeHttp::Reply(200, Encode(60, 90, format)));
        ASSERT_EQ(r.error, "");
        ASSERT_TRUE(r.image);
        EXPECT_EQ(r.image->Width(), 60);
        EXPECT_EQ(r.image->Height(), 90);
        auto pixels = Runtime::Images::Find(r.image->Sprite());
        ASSERT_TRUE(pixels);
        // The colour survives (JPEG is lossy: near enough).
        EXPECT_NEAR(pixels->rgba[0], 200, 6);
        EXPECT_NEAR(pixels->rgba[1], 40, 6);
        EXPECT_NEAR(pixels->rgba[2], 30, 6);
        EXPECT_EQ(pixels->rgba[3], 255);
        std::string sprite = r.image->Sprite();
        // The test's own hold on the pixels goes first, so that the handle released next is the
        // last one. The sprite name was copied above because the handle can no longer be asked for
        // it.
        pixels.reset();
        r.image.reset();
        EXPECT_FALSE(Runtime::Images::Find(sprite)) << "freed with its last handle";
    }
}

TEST_F(PictureLoader, BadDownloadsAndBadPicturesAreErrors) {
    struct Case {
        const char* name;
        Platform::HttpResponse response;
        const char* url;
        const char* error;  // a part of the expected error
    };
    // Two rows need care. 60000 x 1 is just 60000 pixels, so a limit on the area alone would let
    // it through. The PNG cut to 60 bytes still has its signature (8) and header chunk (25), so it
    // is recognised as a PNG and fails later. The last row answers with a good picture, which
    // leaves the address as the reason for the error.
    const std::vector<Case> cases = {
        {"404", TestSupport::FakeHttp::Reply(404, "not found"), "http://pictures/a.png", "HTTP 404"},
        {"stalled", TestSupport::FakeHttp::TransportFailure("The transfer stalled for 30 s"),
         "http://pictures/a.png", "stalled"},
        {"50 MB", TestSupport::FakeHttp::Reply(200, std::string(50u << 20, 'x')), "http://pictures/a.png",
         "larger than"},
        {"not a picture", TestSupport::FakeHttp::Reply(200, "<html>hello</html>"), "http://pictures/a.png",
         "not a PNG or JPEG"},
        {"empty", TestSupport::FakeHttp::Reply(200, ""), "http://pictures/a.png", "empty"},
        {"a picture bomb", TestSupport::FakeHttp::Reply(200, PictureBomb(100000, 100000)),
         "http://pictures/a.png", "100000 x 100000"},
        {"wide but short bomb", TestSupport::FakeHttp::Reply(200, PictureBomb(60000, 1)),
         "http://pictures/a.png", "60000 x 1"},
        {"another format (BMP) is refused", TestSupport::FakeHttp::Reply(200, Encode(4, 4, "BMP")),
         "http://pictures/a.png", "not a PNG or JPEG"},
        {"a truncated PNG", TestSupport::FakeHttp::Reply(200, Encode(64, 64, "PNG").substr(0, 60)),
         "http://pictures/a.png", "cannot"},
        {"not a web address", TestSupport::FakeHttp::Reply(200, Encode(4, 4, "PNG")), "file:///etc/passwd",
         "Not a web address"},
    };
    // Compared after the loop: a refused picture must not stay behind among the live ones.
    size_t before = Runtime::Images::LiveCount();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Result r = Load(c.response, c.url);
        EXPECT_FALSE(r.image);
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    }
    EXPECT_EQ(Runtime::Images::LiveCount(), before);
}

TEST_F(PictureLoader, DecoderGoneBeforeItsResultDropsTheResult) {
    bool called = false;
    decoder->Decode(Encode(512, 512, "PNG"), {}, [&](Platform::DecodedImage) { called = true; });
    Platform::SetImageDecoder(nullptr);
    decoder.reset();  // waits for the worker; the posted result must not run
    // Gives a result that was still posted its chance to run; without this turn of the event loop
    // the check below would prove nothing.
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

}  // namespace
