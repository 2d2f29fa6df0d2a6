// The NFT image cache: its file names, the memory cache, the PNG file it leaves and the next
// start's path (the stored picture at once, then the refresh), with Qt's picture decoder.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "framework/RemoteImages.h"
#include "framework/support/FakeHttp.h"
#include "framework/support/FrameworkReset.h"
#include "nft/NFTDownloadHandler.h"
#include "nft/PngWriter.h"
#include "platform/ImageDecoder.h"
#include "platform/Platform.h"
#include "platform/qt/QtImageDecoder.h"
#include "runtime/Scene.h"
#include "support/ResetAll.h"

namespace {

using Torvan::Wallet::NFT::NFTDownloadHandler;

TEST(NFTCacheFileName, RemovesSchemesDotsBlanksAndSlashesInThatOrder) {
    struct Case {
        const char* address;
        const char* name;
    };
    const Case cases[] = {
        {"https://x.y/z w.png", "xyzwpng"},
        {"http://x.y/z w.png", "xyzwpng"},
        {"https://a.b/c/d.png", "abcdpng"},
        {"https://ab/c.d/png", "abcdpng"},               // differs only in dots and slashes: the same file
        {"https:/../../etc/passwd", "https:etcpasswd"},  // no way out of the folder
    };
    for (const Case& c : cases) EXPECT_EQ(NFTDownloadHandler::FileName(c.address), c.name) << c.address;
}

TEST(NFTPng, EncodedPixelsReadBackTheSame) {
    Runtime::ImagePixels pixels{3, 2, {}};
    // The 24 bytes run from 0 to 230 in steps of 10, so they fit a byte without wrapping and are
    // all different; a swapped channel, pixel or row cannot go unnoticed.
    for (int i = 0; i < 3 * 2 * 4; ++i) pixels.rgba.push_back(static_cast<uint8_t>(i * 10));
    const std::string png = Torvan::Wallet::NFT::EncodePng(pixels);
    // RGBA8888 has a fixed byte order and colours not multiplied by alpha, so its bytes can be
    // compared directly with the source, half-transparent pixels included.
    QImage image =
        QImage::fromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()), "PNG")
            .convertToFormat(QImage::Format_RGBA8888);
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(image.width(), 3);
    ASSERT_EQ(image.height(), 2);
    // A row is 3 pixels of 4 bytes, so row 1 starts at byte 12 of the source.
    for (int y = 0; y < 2; ++y)
        EXPECT_EQ(0, std::memcmp(image.constScanLine(y), pixels.rgba.data() + y * 12, 12)) << "row " << y;
    // 2 x 2 pixels need 16 bytes and two are given; the encoder must answer with an empty string
    // and not read past the end.
    EXPECT_EQ(Torvan::Wallet::NFT::EncodePng(Runtime::ImagePixels{2, 2, {1, 2}}), "") << "too few bytes";
}

// Plays several runs of the game within one test. The folder and the prepared response outlast
// StartProcess, while the scene and its handler do not, so whatever a new handler still knows
// comes from disk.
class NFTCache : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
    }
    void SetUp() override {
        TestSupport::ResetAll();
        dir = std::filesystem::temp_directory_path() /
              ("nft-cache-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted earlier run may have left under the same name, since a stored
        // picture would change the number of callbacks.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        Platform::SetDataDir(dir.string());
        decoder = std::make_unique<PlatformQt::QtImageDecoder>();
        Platform::SetImageDecoder(decoder.get());
        // Reads the response member at the time of the request, so a test changes the server's
        // answer by plain assignment.
        http.SetResponder([this](const Platform::HttpRequest&) { return response; });
        StartProcess();
    }
    void TearDown() override {
        // The handler goes with its scene before the decoder is unregistered and the folder
        // deleted.
        scene.reset();
        Platform::SetImageDecoder(nullptr);
        Platform::SetDataDir("");
        std::filesystem::remove_all(dir);
        TestSupport::ResetAll();
    }
    // A new run of the game: a new scene and handler (the memory cache is gone).
    void StartProcess() {
        // The old scene is destroyed before the new one is built; the assignment alone would let
        // two exist for a moment. Pointers to the earlier handler end here, and handler is set
        // anew below.
        scene.reset();
        scene = std::make_unique<Runtime::Scene>(clock.AsClock());
        handler = scene->CreateObject("NFTDownloadHandler")->AddComponent<NFTDownloadHandler>();
    }
    // Requests `address` and waits until `calls` callbacks came (or time runs out).
    std::vector<Runtime::ImageHandle> Request(const std::string& address, size_t calls) {
        // Collects callbacks in order, with a null handle for a picture that could not be had, so
        // both their number and their sequence can be checked.
        std::vector<Runtime::ImageHandle> got;
        handler->TryDownloadImage(address,
                                  [&got](const Runtime::ImageHandle& image) { got.push_back(image); });
        QElapsedTimer timer;
        timer.start();
        while (got.size() < calls && timer.elapsed() < 5000) {
            http.Pump();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        // Anything more that would come.
        for (int i = 0; i < 20; ++i) {
            // These twenty extra turns let a surplus callback show up, which makes the size checks
            // mean exactly and not at least. They also let late work finish while got, which the
            // callback refers to, still exists.
            http.Pump();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        }
        return got;
    }
    // Four white pixels of 4 bytes make 16; the loop then sets bytes 0, 4, 8 and 12, the red ones.
    // PNG loses nothing, so RedOf gives back the exact value.
    static std::string Png(uint8_t red) {
        Runtime::ImagePixels pixels{2, 2, std::vector<uint8_t>(16, 255)};
        for (int i = 0; i < 4; ++i) pixels.rgba[i * 4] = red;
        return Torvan::Wallet::NFT::EncodePng(pixels);
    }
    // Gives 0 for a null handle or pixels already released, so tests use reds other than 0 to tell
    // a picture from none.
    static uint8_t RedOf(const Runtime::ImageHandle& image) {
        auto pixels = image ? Runtime::Images::Find(image->Sprite()) : nullptr;
        return pixels ? pixels->rgba[0] : 0;
    }

    const std::string address = "https://nft.example/img/1.png";
    std::filesystem::path dir;
    TestSupport::FrameworkState state;
    Runtime::ManualClock clock;
    TestSupport::FakeHttp http;
    Platform::HttpResponse response = TestSupport::FakeHttp::Reply(200, Png(10));
    std::unique_ptr<PlatformQt::QtImageDecoder> decoder;
    // Declared after the clock and the decoder, so it is destroyed before them even if TearDown
    // did not get to it.
    std::unique_ptr<Runtime::Scene> scene;
    NFTDownloadHandler* handler = nullptr;
};

TEST_F(NFTCache, TheFirstRequestDownloadsAndStoresAPngThenMemoryAnswersAtOnceWithoutADownload) {
    auto got = Request(address, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(RedOf(got[0]), 10);
    const std::string file = NFTDownloadHandler::FilePath(address);
    EXPECT_EQ(std::filesystem::path(file).parent_path().filename(), "NFTS");
    std::ifstream in(file, std::ios::binary);
    // Eight bytes are the length of the PNG signature, which shows that the file really holds a
    // PNG.
    std::string header(8, '\0');
    in.read(header.data(), 8);
    EXPECT_EQ(header, std::string("\x89PNG\r\n\x1a\n", 8));

    // Forgets the first download, so that the check below sees just what the second request
    // causes.
    http.ClearRequests();
    got = Request(address, 1);
    EXPECT_EQ(got.size(), 1u) << "exactly once";
    EXPECT_TRUE(http.Requests().empty()) << "no download";
}

// Tiles that ask for one address at once (a screen refreshed twice as it opens) share one
// download, and each gets the stored picture first when there is one, then the fresh one.
TEST_F(NFTCache, RequestsWhileAnAddressIsFetchedShareOneDownload) {
    // The order matters: the first pass leaves the stored file that the second one needs.
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "with a stored picture" : "first start");
        StartProcess();
        http.ClearRequests();
        std::vector<Runtime::ImageHandle> first;
        // Nothing is pumped between this call and the one inside Request, so the address is still
        // being fetched when the second caller asks.
        handler->TryDownloadImage(address, [&first](const Runtime::ImageHandle& image) { first.push_back(image); });
        auto second = Request(address, stored ? 2 : 1);
        EXPECT_EQ(http.Requests().size(), 1u) << "one download";
        EXPECT_EQ(first.size(), second.size());
        ASSERT_EQ(second.size(), stored ? 2u : 1u);
        EXPECT_EQ(RedOf(second.back()), 10);
        EXPECT_EQ(RedOf(first.back()), 10);
    }
}

TEST_F(NFTCache, TheNextStartShowsTheStoredPictureAtOnceThenTheFreshOne) {
    Request(address, 1);
    StartProcess();
    // Another red than the stored 10 tells the two deliveries apart.
    response = TestSupport::FakeHttp::Reply(200, Png(99));
    auto got = Request(address, 2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(RedOf(got[0]), 10) << "the stored picture first";
    EXPECT_EQ(RedOf(got[1]), 99) << "then the refreshed one";
}

TEST_F(NFTCache, FailedOrNonPictureDownloadsDeliverNoneAndKeepTheStoredFile) {
    Request(address, 1);
    const std::string file = NFTDownloadHandler::FilePath(address);
    // Compared after the failures below: a bad answer must not replace or cut short the good file.
    const auto size = std::filesystem::file_size(file);
    for (const Platform::HttpResponse& failure :
         {TestSupport::FakeHttp::Reply(404, ""),
          TestSupport::FakeHttp::Reply(200, "<html>not a picture</html>"),
          TestSupport::FakeHttp::TransportFailure("timed out")}) {
        StartProcess();
        response = failure;
        auto got = Request(address, 2);
        // Two callbacks even on failure: the stored picture, then a null handle to say that the
        // refresh brought nothing.
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(RedOf(got[0]), 10);
        EXPECT_EQ(got[1], nullptr);
        EXPECT_EQ(std::filesystem::file_size(file), size);
    }
}

TEST_F(NFTCache, ALargeJpegIsStoredAsAPngSmallEnoughToBeReadBackOnTheNextStart) {
    // Uncompressed this is 1600 x 1600 x 4, about 10 MB, while the JPEG of a single colour is far
    // smaller. Storing it as a PNG could therefore make it grow.
    QImage big(1600, 1600, QImage::Format_RGB32);
    big.fill(QColor(200, 40, 40));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(big.save(&buffer, "JPEG"));
    response =
        TestSupport::FakeHttp::Reply(200, std::string(jpeg.constData(), static_cast<size_t>(jpeg.size())));
    ASSERT_EQ(Request(address, 1).size(), 1u);
    const std::string file = NFTDownloadHandler::FilePath(address);
    ASSERT_TRUE(std::filesystem::exists(file));
    // The stored file is held to the same limit as a download.
    EXPECT_LE(std::filesystem::file_size(file), Torvan::Downloads::MaxBytes);

    StartProcess();
    // With the network gone, the picture in got[0] can come from the stored file alone.
    response = TestSupport::FakeHttp::TransportFailure("offline");
    auto got = Request(address, 2);
    ASSERT_EQ(got.size(), 2u);
    ASSERT_NE(got[0], nullptr) << "the stored picture shows while offline";
    // The stored width is left open, as long as the picture is more than a thumbnail. The
    // tolerance of 8 below allows for JPEG's loss.
    EXPECT_GT(got[0]->Width(), 100);
    EXPECT_NEAR(RedOf(got[0]), 200, 8);
}

TEST_F(NFTCache, AnEmptyAddressDeliversNoneWithoutFilesOrDownloads) {
    auto got = Request("", 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], nullptr);
    EXPECT_TRUE(http.Requests().empty());
    // The folder must not even be created for an empty address.
    EXPECT_FALSE(std::filesystem::exists(dir / "NFTS"));
}

TEST_F(NFTCache, AnUnreadableStoredFileIsSkippedAndTheDownloadStillRuns) {
    // No picture has been stored yet, so the test makes the folder itself; otherwise the write
    // below would fail and there would be no broken file to skip.
    std::filesystem::create_directories(dir / "NFTS");
    std::ofstream(NFTDownloadHandler::FilePath(address), std::ios::binary) << "garbage";
    auto got = Request(address, 1);
    // One callback, not two: the broken file is passed over silently and is not reported as a null
    // handle ahead of the download.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(RedOf(got[0]), 10);
}

}  // namespace
