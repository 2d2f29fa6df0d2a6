// The framework's documents and small replies: the base configuration, the event and qualifier
// settings, the deployment values, the country and database id replies, the error shapes of
// the HTTP API and of the cloud functions.
#include <cstdint>

#include "framework/BackendConfig.h"
#include "framework/ServerCalls.h"
#include "framework/TorvanAWS.h"
#include "framework/TorvanAWSController.h"
#include "framework/TorvanCommon.h"
#include "framework/TorvanLoading.h"
#include "fuzz/RecordRoundTrip.h"

using namespace Torvan;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = FuzzText(data, size);
    CheckRecordRoundTrip<BaseConfig>(text, "BaseConfig");
    CheckRecordRoundTrip<ConfigWrapper_EventSettings>(text, "ConfigWrapper_EventSettings");
    CheckRecordRoundTrip<ConfigWrapper_QualifierSettings>(text, "ConfigWrapper_QualifierSettings");
    CheckRecordRoundTrip<BackendConfig>(text, "BackendConfig");
    CheckRecordRoundTrip<CountryResponse>(text, "CountryResponse");
    CheckRecordRoundTrip<DBIDResponse>(text, "DBIDResponse");
    CheckRecordRoundTrip<TorvanHTTPRequestHandler::ErrorMessage>(text, "ErrorMessage");
    CheckRecordRoundTrip<LambdaError>(text, "LambdaError");
    return 0;
}
