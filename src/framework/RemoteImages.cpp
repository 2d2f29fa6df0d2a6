/*
 * Downloads bytes over the platform HTTP client and turns encoded pictures into registered runtime
 * images. Load chains the two steps, GetBytes and then FromBytes, and the first error ends the
 * chain. Checks that fail before a request or a decode starts run the callback before the function
 * returns, so callers must be ready for it at once.
 */
#include "framework/RemoteImages.h"

#include <memory>

#include "platform/Http.h"

namespace Torvan {

namespace {
bool IsWebAddress(const std::string& url) {
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}
}  // namespace

void Downloads::GetBytes(const std::string& url, BytesCallback done) {
    if (!IsWebAddress(url)) {
        done("Not a web address: \"" + url + "\"", {});
        return;
    }
    Platform::IHttp* http = Platform::GetHttp();
    if (!http) {
        done("No HTTP transport is installed", {});
        return;
    }
    Platform::HttpRequest request;
    request.url = url;
    http->Send(std::move(request), [url, done = std::move(done)](const Platform::HttpResponse& response) {
        if (response.transportFailed) {
            done("Download of " + url + " failed: " + response.error, {});
        } else if (response.status < 200 || response.status >= 300) {
            // Anything outside 200 to 299 is an error here, so a 304 reply fails too.
            done("Download of " + url + " failed: HTTP " + std::to_string(response.status), {});
        } else if (response.body.size() > MaxBytes) {
            done("Download of " + url + " failed: larger than " + std::to_string(MaxBytes) + " bytes", {});
        } else {
            done({}, response.body);
        }
    });
}

void RemoteImages::FromBytes(std::string bytes, ImageCallback done, Platform::ImageLimits limits) {
    Platform::IImageDecoder* decoder = Platform::GetImageDecoder();
    if (!decoder) {
        done("No picture decoder is installed", nullptr);
        return;
    }
    // Checked again because the bytes may come from a caller that did not use GetBytes. A size of
    // exactly MaxBytes passes.
    if (bytes.size() > Downloads::MaxBytes) {
        done("The picture is larger than " + std::to_string(Downloads::MaxBytes) + " bytes", nullptr);
        return;
    }
    decoder->Decode(std::move(bytes), limits, [done = std::move(done)](Platform::DecodedImage decoded) {
        if (!decoded.error.empty()) {
            done(decoded.error, nullptr);
            return;
        }
        auto image = Runtime::Images::Add(
            Runtime::ImagePixels{decoded.width, decoded.height, std::move(decoded.rgba)});
        if (!image) {
            done("The decoded picture is malformed", nullptr);
            return;
        }
        done({}, image);
    });
}

void RemoteImages::Load(const std::string& url, ImageCallback done, Platform::ImageLimits limits) {
    Downloads::GetBytes(
        url, [url, limits, done = std::move(done)](const std::string& error, const std::string& bytes) {
            if (!error.empty()) {
                done(error, nullptr);
                return;
            }
            FromBytes(
                bytes,
                [url, done](const std::string& decodeError, const Runtime::ImageHandle& image) {
                    // Decoder errors do not name the address, so it is added here; download errors
                    // already carry it and pass through unchanged above.
                    done(decodeError.empty() ? decodeError : url + ": " + decodeError, image);
                },
                limits);
        });
}

}  // namespace Torvan
