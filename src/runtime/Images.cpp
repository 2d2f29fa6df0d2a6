/*
 * Keeps a table from sprite name to pixels by weak reference. Add returns a handle that owns the
 * pixels, Find looks them up by name, and the handle's destructor takes the entry out again.
 */
#include "runtime/Images.h"

#include <map>

namespace Runtime {

namespace {
// Main thread only, like the rest of the runtime.
std::map<std::string, std::weak_ptr<const ImagePixels>, std::less<>>& Registry() {
    static std::map<std::string, std::weak_ptr<const ImagePixels>, std::less<>> registry;
    return registry;
}
std::uint64_t g_next = 1;
}  // namespace

RuntimeImage::~RuntimeImage() {
    Registry().erase(_sprite);
}

ImageHandle Images::Add(ImagePixels pixels) {
    // The product is formed in size_t, and a 2 by 3 picture must bring exactly 24 bytes.
    if (pixels.width <= 0 || pixels.height <= 0 ||
        pixels.rgba.size() != static_cast<size_t>(pixels.width) * static_cast<size_t>(pixels.height) * 4)
        return nullptr;
    std::string name = std::string(Prefix) + std::to_string(g_next++);
    auto shared = std::make_shared<const ImagePixels>(std::move(pixels));
    Registry()[name] = shared;
    return std::make_shared<const RuntimeImage>(name, std::move(shared));
}

std::shared_ptr<const ImagePixels> Images::Find(std::string_view sprite) {
    auto it = Registry().find(sprite);
    // An expired entry also gives null, because lock() then returns an empty pointer.
    return it == Registry().end() ? nullptr : it->second.lock();
}

size_t Images::LiveCount() {
    return Registry().size();
}

}  // namespace Runtime
