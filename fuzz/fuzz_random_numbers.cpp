// The random-number resource behind the position keys. Numbers that parse write back as a
// text that parses to the same numbers.
#include <cstdint>
#include <string>
#include <vector>

#include "chess/rules/Zobrist.h"
#include "fuzz/FuzzCheck.h"

using namespace Chess;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(FuzzText(data, size));
    std::vector<uint64_t> numbers;
    const std::string error = Zobrist::ParseNumbers(text, numbers);
    if (!error.empty()) return 0;
    FUZZ_CHECK(numbers.size() >= static_cast<size_t>(Zobrist::numbersNeeded), text);
    std::string written;
    for (size_t i = 0; i < numbers.size(); ++i) {
        if (i) written += ",";
        written += std::to_string(numbers[i]);
    }
    std::vector<uint64_t> again;
    FUZZ_CHECK(Zobrist::ParseNumbers(written, again).empty(), written);
    FUZZ_CHECK(again == numbers, written);
    return 0;
}
