#pragma once
// Pictures from the web: a download helper on the platform HTTP client, and the loader that
// turns downloaded (or stored) PNG or JPEG bytes into a runtime picture with a sprite name.
// The transport's stall and size limits apply to every download (the same as for the server
// call layer); the helper refuses a body over the same size on any transport, and the decoder
// refuses pictures over the dimension limits before it takes pixel memory. Decoding runs off
// the main thread; callbacks come back on it. Main thread only.
#include <functional>
#include <string>

#include "platform/ImageDecoder.h"
#include "runtime/Images.h"

namespace Torvan {

class Downloads {
public:
    static constexpr size_t MaxBytes = 8u << 20;  // as the HTTP transport's reply limit
    using BytesCallback = std::function<void(const std::string& error, const std::string& bytes)>;
    // GET of an http:// or https:// address; the error names the address and the reason.
    static void GetBytes(const std::string& url, BytesCallback done);
};

class RemoteImages {
public:
    using ImageCallback = std::function<void(const std::string& error, const Runtime::ImageHandle& image)>;
    static void Load(const std::string& url, ImageCallback done, Platform::ImageLimits limits = {});
    static void FromBytes(std::string bytes, ImageCallback done, Platform::ImageLimits limits = {});
};

}  // namespace Torvan
