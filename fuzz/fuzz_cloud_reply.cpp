// The cloud client's reading of a raw reply: the service's error text for a refused call, and
// the error test on a function's reply (the word "errorMessage" anywhere, the function-error
// header, no reply at all). Input: one flag byte (bit 0: the function-error header is set,
// bit 1: the invocation got no reply, whose error text is then the rest), one status byte
// (the refused call's status is 300 plus it), then the reply text.
#include <cstdint>

#include "framework/TorvanAWSController.h"
#include "fuzz/FuzzCheck.h"
#include "platform/aws/AwsClient.h"

using namespace Torvan;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t flags = data[0];
    const int status = 300 + data[1];
    const std::string text(FuzzText(data + 2, size - 2));

    // A refused call always has a readable error text, and a service message wins.
    const std::string serviceError = Aws::AwsErrorText(status, text);
    FUZZ_CHECK(!serviceError.empty(), text);
    const auto body = nlohmann::json::parse(text, nullptr, false);
    if (body.is_object() && body.contains("message") && body["message"].is_string() &&
        !body["message"].get<std::string>().empty()) {
        FUZZ_CHECK(serviceError == body["message"].get<std::string>(), text);
    }

    Aws::LambdaClient::InvokeResult result;
    if (flags & 2) {
        result.error = text.empty() ? std::string("Network error") : text;
    } else {
        result.status = 200;
        result.payload = text;
        if (flags & 1) result.functionError = "Unhandled";
    }
    const ServerReply reply = TorvanAWSController::ReadInvokeReply(result);
    if (flags & 2) {
        // No reply: always a failure, carrying the transport's text.
        FUZZ_CHECK(reply.failed && reply.error == result.error && reply.text.empty(), text);
        return 0;
    }
    FUZZ_CHECK(reply.text == text, text);
    const bool mentionsError = text.find("errorMessage") != std::string::npos;
    // Never a failure read as success: the word or the header takes the error path.
    FUZZ_CHECK(reply.failed == (mentionsError || (flags & 1)), text);
    if (!reply.failed) FUZZ_CHECK(reply.error.empty(), text);
    if (mentionsError) {
        auto parsed = Json::Parse<LambdaError>(text);
        const std::string expected = parsed.Ok() && *parsed && (*parsed)->errorMessage ? *(*parsed)->errorMessage : "";
        FUZZ_CHECK(reply.error == expected, text);
    } else if (flags & 1) {
        FUZZ_CHECK(reply.error == "Function error: Unhandled", text);
    }
    return 0;
}
