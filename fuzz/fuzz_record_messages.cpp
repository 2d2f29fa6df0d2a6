// The message service's records: the list reply as the rules read it (message by message, a
// bad message left out), each record on its own, and the messaging key of the game settings.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/RecordRoundTrip.h"
#include "messaging/MessageRecords.h"

using namespace Torvan::Messaging;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = FuzzText(data, size);
    CheckRecordRoundTrip<UserMessage>(text, "UserMessage");
    CheckRecordRoundTrip<Message>(text, "Message");
    CheckRecordRoundTrip<ConfigWrapper_Messaging>(text, "ConfigWrapper_Messaging");
    std::string error;
    std::vector<std::string> dropped;
    auto read = ReadUserMessage(std::string(text), error, dropped);
    // Either a list (possibly with messages left out) or an error saying why there is none.
    FUZZ_CHECK(read || !error.empty(), "ReadUserMessage: no list and no error");
    return 0;
}
