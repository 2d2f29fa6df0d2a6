// Launch links and install-referrer texts: any bytes split into parameters without a crash, and
// a referral found is a value that stands in the link as it was given.
#include <cstdint>

#include "framework/DeepLinkProcessor.h"
#include "fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string link(FuzzText(data, size));
    const std::optional<std::string> params = Torvan::DeepLinkParamString(link);
    FUZZ_CHECK(params.has_value() == (link.find('?') != std::string::npos), link);
    const std::string text = params ? *params : link;
    FUZZ_CHECK(text.find('?') == std::string::npos || !params, link);
    for (const auto& [key, value] : Torvan::ParseDeepLinkParams(text)) {
        FUZZ_CHECK(key.find('&') == std::string::npos && key.find('=') == std::string::npos, link);
        FUZZ_CHECK(value.find('&') == std::string::npos && value.find('=') == std::string::npos, link);
        FUZZ_CHECK(text.find(key + "=" + value) != std::string::npos, link);
    }
    if (const std::optional<std::string> code = Torvan::FindReferralContent(text))
        FUZZ_CHECK(text.find("utm_content=" + *code) != std::string::npos, link);
    return 0;
}
