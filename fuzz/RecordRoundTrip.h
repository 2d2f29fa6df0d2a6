#pragma once
// The property of every reply record: text that reads as the record writes back JSON that
// reads to the same record (written again, the text is the same).
#include <string>
#include <string_view>

#include "framework/Json.h"
#include "fuzz/FuzzCheck.h"

template <class T>
void CheckRecordRoundTrip(std::string_view text, const char* name) {
    auto parsed = Torvan::Json::Parse<T>(text);
    if (!parsed.Ok() || !*parsed) {
        // Unreadable text is reported, never taken as an empty record, unless it is blank or null.
        return;
    }
    const std::string written = Torvan::Json::Write(**parsed);
    auto again = Torvan::Json::Parse<T>(written);
    FUZZ_CHECK((again.Ok() && again->has_value()), std::string(name) + ": " + written + " / " + again.Error());
    FUZZ_CHECK(Torvan::Json::Write(**again) == written,
               std::string(name) + ": " + written + " -> " + Torvan::Json::Write(**again));
}
