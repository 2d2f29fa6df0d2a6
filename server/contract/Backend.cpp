/*
 * Turns one HTTP request into one response: Backend::Handle compares the path with its routes in a
 * fixed order, checks the method and calls the handler that knows the protocol behind that route.
 * Lambda, wallet and feedback calls share one course: read the clock, verify the signature through
 * VerifyCaller, which also names the caller's identity, parse the body, ask the player service,
 * and map the Outcome's kind to a status. The field readers throw InputError for a body they
 * cannot use, and it is caught where the error shape of the protocol is known. The Cognito route
 * is unsigned, since it hands out the credentials that the signed routes check.
 */
#include "server/contract/Backend.h"

#include <re2/re2.h>

#include <openssl/crypto.h>

#include <cctype>
#include <cmath>
#include <optional>

#include "rules/JsonNumber.h"
#include "rules/KeyLookup.h"

namespace Torvan::Server {
namespace {

using nlohmann::json;

// Counted in bytes, as are the other text limits here. It bounds the UID, pool and identity ids,
// message guids, wallet address and NFT id.
constexpr size_t kMaxIdLength = 128;
// Documents nest a few levels; anything deeper is refused before it is parsed.
constexpr int kMaxJsonDepth = 32;
// Amounts beyond this are no amount of this game (and have no exact integer value).
constexpr double kMaxAmount = 1e15;
// The longest move list a win proof may carry.
constexpr size_t kMaxProofMoves = 1024;

// The first header of that name wins when it is repeated; nullptr means absent, while a header
// with an empty value gives a pointer to an empty string. The pointer leads into the request, so
// it must not outlive it.
const std::string* Header(const HttpRequest& request, std::string_view name) {
    for (const auto& [key, value] : request.headers) {
        // Header names are ASCII: folded here, not through the C library's locale per letter.
        auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        // The sizes are compared first because std::equal is given no end for the second range and
        // would read past a shorter name.
        if (key.size() == name.size() && std::equal(key.begin(), key.end(), name.begin(),
                                                    [&](char a, char b) { return fold(a) == fold(b); })) {
            return &value;
        }
    }
    return nullptr;
}

// The content type is left as HttpResponse sets it; replies of another type overwrite it
// afterwards. Strings in the body have to be valid UTF-8, because dump throws on others.
HttpResponse JsonReply(int status, const json& body) {
    HttpResponse response;
    response.status = status;
    response.body = body.dump();
    return response;
}

// API Gateway and plain HTTP errors: {"message": text}.
HttpResponse HttpError(int status, const std::string& message) {
    // A braced list of pairs that start with a string becomes a JSON object, not an array, in
    // nlohmann::json; the doubled braces are needed for that.
    return JsonReply(status, {{"message", message}});
}

// Errors of the Lambda service itself (not of the function).
HttpResponse LambdaServiceError(int status, const std::string& type, const std::string& message) {
    HttpResponse response = JsonReply(status, {{"Type", "User"}, {"message", message}});
    // The body's Type is the same "User" for all of these errors, so the header is what tells one
    // kind from another.
    response.headers.emplace_back("x-amzn-ErrorType", type);
    return response;
}

// The status is 400 whatever the type, so clients tell these errors apart by "__type". Internal
// failures are built separately in Cognito, with status 500.
HttpResponse CognitoError(const std::string& type, const std::string& message) {
    HttpResponse response = JsonReply(400, {{"__type", type}, {"message", message}});
    response.contentType = "application/x-amz-json-1.1";
    return response;
}

// Thrown while reading a request body; becomes a 400 naming the field.
struct InputError {
    // Sent to the client word for word. The struct does not derive from std::exception, so a
    // handler that catches only std::exception lets it pass on to the next one.
    std::string message;
};

// Finds a key exactly, then regardless of case, as the client's JSON reader does.
const json* Find(const json& object, const std::string& key) { return Common::FindKey(object, key); }

// An integer field that is there: a whole number an int64 holds, else the request is refused.
int64_t RequireInteger(const json& value, const std::string& key) {
    // The test is on how the number was written: 5 passes, 5.0 is stored as a floating value and
    // is refused. Unsigned values above the int64 range also count as integers here, which is why
    // the range is left to ReadNumber.
    if (!value.is_number_integer()) throw InputError{"Field " + key + " must be an integer"};
    Common::Result<int64_t> number = Common::ReadNumber<int64_t>(value);
    if (!number) throw InputError{"Field " + key + ": " + number.Error()};
    return *number;
}

// Null counts as missing, and an empty string is refused with its own message. A text of exactly
// maxLength bytes still passes.
std::string RequireString(const json& object, const std::string& key, size_t maxLength = 1024) {
    const json* value = Find(object, key);
    if (!value || value->is_null()) throw InputError{"Missing required field: " + key};
    if (!value->is_string()) throw InputError{"Field " + key + " must be a string"};
    std::string text = value->get<std::string>();
    if (text.empty()) throw InputError{"Field " + key + " must not be empty"};
    if (text.size() > maxLength) throw InputError{"Field " + key + " is too long"};
    // NUL and control characters would make names that look alike but differ.
    for (unsigned char c : text) {
        // Reading the bytes as unsigned char matters: the bytes of non-ASCII UTF-8 letters are
        // 0x80 and up, and as signed chars they would be negative and fall under the 0x20 test.
        if (c < 0x20 || c == 0x7f) throw InputError{"Field " + key + " must not contain control characters"};
    }
    return text;
}

// Takes whole and fractional numbers of either sign; whether zero or a negative value is
// acceptable is decided by the caller, after this returns.
double RequireNumber(const json& object, const std::string& key) {
    const json* value = Find(object, key);
    if (!value || value->is_null()) throw InputError{"Missing required field: " + key};
    if (!value->is_number()) throw InputError{"Field " + key + " must be a number"};
    Common::Result<double> read = Common::ReadNumber<double>(*value);
    if (!read) throw InputError{"Field " + key + " must be a finite number"};
    const double number = *read;
    // The limit holds for both signs and 1e15 itself passes. It lies below 2^53 (about 9.007e15),
    // so whole amounts up to it are exact in a double and fit an int64.
    if (std::fabs(number) > kMaxAmount) throw InputError{"Field " + key + " is out of range"};
    return number;
}

// A text field that may be absent, null or empty (all read as empty); a present one must be a
// short line of text.
std::string OptionalString(const json& object, const std::string& key, size_t maxLength) {
    const json* value = Find(object, key);
    if (!value || value->is_null()) return {};
    if (!value->is_string()) throw InputError{"Field " + key + " must be a string"};
    // Has to come before RequireString, which refuses an empty text; the rest of its checks
    // (length, control characters) then apply to optional fields too.
    if (value->get_ref<const std::string&>().empty()) return {};
    return RequireString(object, key, maxLength);
}

// The wallet link a payload claims (checked against proofs later, never believed as such).
NftClaim ReadNftClaim(const json& payload) {
    return {OptionalString(payload, "walletAddress", kMaxIdLength),
            OptionalString(payload, "nftID", kMaxIdLength)};
}

// An empty body is refused as invalid JSON, so callers that allow one test for it before calling.
json ParseObject(const std::string& body) {
    // The raw text is measured before any tree is built from it. With the limit at 32, a body
    // nested 32 levels is parsed and one nested 33 is refused.
    if (JsonDepth(body, kMaxJsonDepth) > kMaxJsonDepth) throw InputError{"Request body nests too deeply"};
    // The last argument turns the parser's exceptions off: bad text comes back as a discarded
    // value, which the next line turns into an InputError.
    json parsed = json::parse(body, nullptr, false);
    if (parsed.is_discarded()) throw InputError{"Request body is not valid JSON"};
    if (!parsed.is_object()) throw InputError{"Request body must be a JSON object"};
    return parsed;
}

// This is only the UID the payload claims. Callers hand it to the player service together with the
// identity from the signature, so that the two can be compared.
std::string Uid(const json& payload) {
    return RequireString(payload, "UID", kMaxIdLength);
}

// Route matching by hand: a regular expression engine's shared match cache is a lock every
// request would meet.
bool AllOf(std::string_view text, size_t minLength, size_t maxLength, bool (*allowed)(char)) {
    // std::all_of is true for an empty range, so it is the minimum length that keeps an empty text
    // out.
    return text.size() >= minLength && text.size() <= maxLength &&
           std::all_of(text.begin(), text.end(), allowed);
}
// The cast is needed because std::isalnum is undefined for negative char values. The same set
// serves path qualifiers and the Qualifier query parameter in Lambda.
bool QualifierChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '-';
}
bool BucketChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}
// A slash is not in the set, so a config key is always a single path segment.
bool ObjectChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
}

// "/2015-03-31/functions/{name}/invocations"
bool MatchInvoke(std::string_view path, std::string& name) {
    static constexpr std::string_view kPrefix = "/2015-03-31/functions/", kSuffix = "/invocations";
    // The size test also covers an overlap: "/2015-03-31/functions/invocations" has both the
    // prefix (22 characters) and the suffix (12) but is 33 long, as they share a slash. The length
    // below would then wrap around and "invocations" be taken for the name.
    if (!path.starts_with(kPrefix) || !path.ends_with(kSuffix) ||
        path.size() <= kPrefix.size() + kSuffix.size())
        return false;
    std::string_view middle = path.substr(kPrefix.size(), path.size() - kPrefix.size() - kSuffix.size());
    // A colon may stay in the name; Lambda splits the qualifier off.
    if (middle.find('/') != std::string_view::npos) return false;
    name = std::string(middle);
    return true;
}

// "/{qualifier}/wallet"
bool MatchWallet(std::string_view path) {
    static constexpr std::string_view kSuffix = "/wallet";
    if (!path.starts_with("/") || !path.ends_with(kSuffix)) return false;
    return AllOf(path.substr(1, path.size() - 1 - kSuffix.size()), 1, 64, QualifierChar);
}

// "/{qualifier}/feedback"
bool MatchFeedback(std::string_view path) {
    static constexpr std::string_view kSuffix = "/feedback";
    if (!path.starts_with("/") || !path.ends_with(kSuffix)) return false;
    return AllOf(path.substr(1, path.size() - 1 - kSuffix.size()), 1, 64, QualifierChar);
}

// "/{bucket}/config{version}.json"
bool MatchObject(std::string_view path, std::string& key) {
    // For "/assets/config1.2.json" the bucket is "assets" and the key "config1.2.json". The bucket
    // is checked for its form only and does not reach the caller; key is written only on a match.
    if (!path.starts_with("/")) return false;
    size_t slash = path.find('/', 1);
    if (slash == std::string_view::npos) return false;
    std::string_view bucket = path.substr(1, slash - 1);
    std::string_view object = path.substr(slash + 1);
    // AllOf goes first: its minimum of 2 guarantees that bucket[0] exists when the next tests read
    // it.
    if (!AllOf(bucket, 2, 63, BucketChar) || bucket[0] == '.' || bucket[0] == '-') return false;
    // 11 is the length of "config.json" (6 + 5), the name with an empty version.
    if (!object.starts_with("config") || !object.ends_with(".json") || !AllOf(object, 11, 1024, ObjectChar))
        return false;
    key = std::string(object);
    return true;
}

// Checks the request's signature against the credentials issued for its access key id;
// on success `identity` names the identity they were issued to.
Aws::VerifyResult VerifyCaller(PlayerService& players, const HttpRequest& request, const char* service,
                               int64_t now, std::string& identity) {
    return Aws::Verify(
        request,
        [&](const std::string& accessKeyId) -> std::optional<Aws::Credentials> {
            // A lookup result holds the credentials first and the identity they belong to second.
            auto found = players.Identity().FindCredentials(accessKeyId);
            if (!found) return std::nullopt;
            // The session token is compared here in constant time; a wrong one is refused as
            // an unknown token, so the verifier only ever compares a token with itself.
            const std::string& expected = found->first.sessionToken;
            // Credentials stored without a session token skip the comparison, and the header is
            // then not required by this lookup.
            if (!expected.empty()) {
                const std::string* sent = Header(request, "X-Amz-Security-Token");
                // The sizes must be equal before CRYPTO_memcmp, which reads expected.size() bytes
                // from both sides.
                if (!sent || sent->size() != expected.size() ||
                    CRYPTO_memcmp(sent->data(), expected.data(), expected.size()) != 0) {
                    return std::nullopt;
                }
            }
            // Set while the verifier is still looking for the key, before it can judge the
            // signature. Callers must therefore not use identity unless the result is ok.
            identity = found->second;
            return found->first;
        },
        service, now);
}

}  // namespace

std::string NormalAddress(const std::string& address) {
    static const std::string kMapped = "::ffff:";
    // 15 is the length of the longest dotted IPv4 address, four groups of three digits and three
    // dots.
    if (address.size() > kMapped.size() && address.size() <= kMapped.size() + 15) {
        bool mapped = std::equal(kMapped.begin(), kMapped.end(), address.begin(), [](char a, char b) {
            return a == std::tolower(static_cast<unsigned char>(b));
        });
        // Only the dotted form is shortened. "::ffff:7f00:1" has a further colon and stays as it
        // is, since cutting its prefix would leave something that is no IPv4 address.
        if (mapped && address.find(':', kMapped.size()) == std::string::npos &&
            address.find('.', kMapped.size()) != std::string::npos) {
            return address.substr(kMapped.size());
        }
    }
    return address;
}

// A test on the text: the prefix "127." covers the whole IPv4 loopback block, also in its mapped
// form, and IPv6 loopback is matched in its short spelling.
bool IsLoopback(const std::string& address) {
    std::string normal = NormalAddress(address);
    return normal == "::1" || normal.rfind("127.", 0) == 0;
}

// Counts brackets in one pass without recursion or allocation: {"a":[1]} gives 2, and brackets
// inside a string count for nothing. It does not check that they pair up; text that is unbalanced
// is left for the parser to refuse.
int JsonDepth(std::string_view text, int limit) {
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            // Stops at the first level beyond the limit, so the result is at most limit + 1 and
            // means "too deep", not the true depth.
            if (deepest > limit) return deepest;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

Backend::Backend(const DataPack& data, PlayerService& players, std::function<int64_t()> clock,
                 std::vector<std::string> trustedProxies)
    : _data(data), _players(players), _clock(std::move(clock)) {
    for (const std::string& proxy : trustedProxies) _trustedProxies.push_back(NormalAddress(proxy));
}

// Judges the peer of the connection, not a header. With no proxies configured the answer is always
// false, so forwarding headers are ignored.
bool Backend::FromTrustedProxy(const HttpRequest& request) const {
    std::string peer = NormalAddress(request.remoteAddr);
    return std::find(_trustedProxies.begin(), _trustedProxies.end(), peer) != _trustedProxies.end();
}

std::string Backend::ClientAddress(const HttpRequest& request) const {
    if (FromTrustedProxy(request)) {
        // The proxy appends the address it saw: the last entry is the one it vouches for.
        if (const std::string* forwarded = Header(request, "X-Forwarded-For")) {
            // For "a, b" this takes " b". Without a comma the whole value is the last entry.
            // Earlier entries may have been sent by the client itself.
            std::string last =
                forwarded->substr(forwarded->rfind(',') == std::string::npos ? 0 : forwarded->rfind(',') + 1);
            // A value of blanks alone gives npos here and erases everything; the next line then
            // computes npos + 1, which is 0, and has nothing left to erase.
            last.erase(0, last.find_first_not_of(" \t"));
            last.erase(last.find_last_not_of(" \t") + 1);
            // An empty entry or one over 64 bytes is passed over, and the client then counts under
            // the proxy's own address.
            if (!last.empty() && last.size() <= 64) return NormalAddress(last);
        }
    }
    return NormalAddress(request.remoteAddr);
}

HttpResponse Backend::Handle(const HttpRequest& request) {
    const std::string& path = request.path;
    bool post = request.method == "POST";
    // HEAD is served like GET and gets the same response object, body included.
    bool get = request.method == "GET" || request.method == "HEAD";
    std::string first;
    std::string second;
    try {
        // Cognito operations share the path "/" and are named by this header. Without it "/"
        // matches no route and ends in the 404.
        if (path == "/" && Header(request, "X-Amz-Target")) {
            if (!post) return HttpError(405, "Method not allowed");
            return Cognito(request, *Header(request, "X-Amz-Target"));
        }
        if (MatchInvoke(path, first)) {
            if (!post) return HttpError(405, "Method not allowed");
            return Lambda(request, first);
        }
        if (path == "/live/GameSettings") {
            if (!post) return HttpError(405, "Method not allowed");
            // The parsed object is dropped: the call is here only to answer a malformed body with
            // 400. An empty body is accepted.
            if (!request.body.empty()) ParseObject(request.body);
            HttpResponse response;
            response.body = _data.gameSettings;
            return response;
        }
        if (path == "/live/geo") {
            if (!post) return HttpError(405, "Method not allowed");
            if (!request.body.empty()) ParseObject(request.body);
            std::string country = _data.rules.defaultCountry;
            // Behind a CDN the edge names the viewer's country; only a configured proxy is
            // believed, anyone else gets the default.
            const std::string* edge = Header(request, "CloudFront-Viewer-Country");
            // The value must be exactly two letters and is passed on in the case it came in;
            // anything else leaves the default country.
            if (FromTrustedProxy(request) && edge && edge->size() == 2 &&
                std::isalpha(static_cast<unsigned char>((*edge)[0])) &&
                std::isalpha(static_cast<unsigned char>((*edge)[1]))) {
                country = *edge;
            }
            return JsonReply(200, {{"country", country}});
        }
        if (MatchWallet(path)) {
            if (!post) return HttpError(405, "Method not allowed");
            return Wallet(request);
        }
        if (MatchFeedback(path)) {
            if (!post) return HttpError(405, "Method not allowed");
            return Feedback(request);
        }
        // Has to be tested before MatchObject, whose pattern "/static/config.json" would also fit,
        // with "static" as the bucket.
        if (path.rfind("/static/", 0) == 0) {
            if (!get) return HttpError(405, "Method not allowed");
            // 8 is the length of "/static/". The rest is a key among the files of the data pack,
            // so a request path is not turned into a path on disk here.
            auto file = _data.staticFiles.find(path.substr(8));
            if (file == _data.staticFiles.end()) return HttpError(404, "Not found: " + path);
            HttpResponse response;
            response.body = file->second;
            response.contentType = path.ends_with(".png") ? "image/png" : "image/jpeg";
            return response;
        }
        if (MatchObject(path, second)) {
            if (!get) return HttpError(405, "Method not allowed");
            return ConfigObject(second);
        }
    } catch (const InputError& e) {
        // Catches what Wallet, Feedback and the live routes throw. Cognito and Lambda catch
        // InputError themselves, because their clients expect another error shape.
        return HttpError(400, e.message);
    } catch (const std::exception&) {
        // The exception's text is kept from the client.
        return HttpError(500, "Internal error");
    }
    return HttpError(404, "Not found: " + path);
}

HttpResponse Backend::ConfigObject(const std::string& key) {
    // For example, "config1.4.json" is answered with its own document if there is one and with
    // "config.json" if not; 404 remains for a pack that has neither.
    auto it = _data.configDocuments.find(key);
    // One document serves every version that has none of its own.
    if (it == _data.configDocuments.end()) it = _data.configDocuments.find("config.json");
    if (it == _data.configDocuments.end()) return HttpError(404, "NoSuchKey: " + key);
    HttpResponse response;
    response.body = it->second;
    return response;
}

// ---- Cognito identity -----------------------------------------------------------------

HttpResponse Backend::Cognito(const HttpRequest& request, const std::string& target) {
    // Compiled once, on the first call, and then shared by the worker threads, which RE2 allows
    // for matching. It accepts ids such as "us-east-1:abc"; the repeated group lets a region have
    // more than one middle word.
    static const RE2 kPoolId("[a-z]{2}(-[a-z]+)+-\\d:[0-9A-Za-z\\-]{1,64}");
    json body;
    try {
        // Parsed in a try of its own so that a bad body is answered in Cognito's error shape,
        // whatever the operation named by the target.
        body = ParseObject(request.body);
    } catch (const InputError& e) {
        return CognitoError("InvalidParameterException", e.message);
    }
    int64_t now = _clock();
    try {
        if (target == "AWSCognitoIdentityService.GetId") {
            std::string pool = RequireString(body, "IdentityPoolId", kMaxIdLength);
            const auto& allowed = _data.rules.identityPoolIds;
            // An empty list of allowed pools means that any well-formed pool id is accepted; a
            // filled one must contain the id exactly.
            if (!RE2::FullMatch(pool, kPoolId) ||
                (!allowed.empty() && std::find(allowed.begin(), allowed.end(), pool) == allowed.end())) {
                return CognitoError("ResourceNotFoundException", "IdentityPool '" + pool + "' not found.");
            }
            Outcome created = _players.Identity().Create(pool, ClientAddress(request), now);
            // A refusal when creating an identity is reported as too many requests, so that the
            // client can tell it from a failure.
            if (created.kind == Outcome::Kind::Refused) {
                return CognitoError("TooManyRequestsException", created.error);
            }
            // Other failures are thrown to reach the catch below, which answers 500 without the
            // text.
            if (!created.ok()) throw std::runtime_error(created.error);
            HttpResponse response = JsonReply(200, created.body);
            response.contentType = "application/x-amz-json-1.1";
            return response;
        }
        if (target == "AWSCognitoIdentityService.GetCredentialsForIdentity") {
            std::string identity = RequireString(body, "IdentityId", kMaxIdLength);
            if (!_players.Identity().Exists(identity)) {
                return CognitoError("ResourceNotFoundException", "Identity '" + identity + "' not found.");
            }
            Common::Result<Aws::Credentials> issued = _players.Identity().IssueCredentials(identity, ClientAddress(request), now);
            if (!issued) {
                // Told apart by comparing the error text, so IssueCredentials must return this
                // very constant for the case; any other text is answered as an internal error.
                if (issued.Error() == kTooManyCredentials) return CognitoError("TooManyRequestsException", issued.Error());
                return JsonReply(500, {{"__type", "InternalErrorException"}, {"message", "Internal error"}});
            }
            const Aws::Credentials& credentials = *issued;
            // The expiry is kept in milliseconds and sent in seconds: 90000 goes out as 90.
            HttpResponse response = JsonReply(200, {{"IdentityId", identity},
                                                    {"Credentials",
                                                     {{"AccessKeyId", credentials.accessKeyId},
                                                      {"SecretKey", credentials.secretKey},
                                                      {"SessionToken", credentials.sessionToken},
                                                      {"Expiration", credentials.expirationMs / 1000}}}});
            response.contentType = "application/x-amz-json-1.1";
            return response;
        }
    } catch (const InputError& e) {
        return CognitoError("InvalidParameterException", e.message);
    } catch (const std::exception&) {
        return JsonReply(500, {{"__type", "InternalErrorException"}, {"message", "Internal error"}});
    }
    return CognitoError("UnknownOperationException", "Unknown operation " + target);
}

// ---- Lambda ---------------------------------------------------------------------------

namespace {

// One call of a Lambda function, past the signature and payload checks.
struct FunctionCall {
    // This and the other references lead to objects owned by Backend::Lambda or its caller, so a
    // FunctionCall is valid only while the function runs and must not be kept.
    PlayerService& players;
    const DataPack& data;
    const HttpRequest& request;
    const json& payload;          // the request body, an object
    const std::string& identity;  // the verified caller
    const std::string& address;   // the client's address (a trusted proxy's X-Forwarded-For)
    // The request's signature: a request that changes money is accepted once.
    const SignedOnce& once;
    // Read once per request, so the signature check and the function work with the same moment.
    int64_t now;
};

// A function's outcome as Lambda answers it: a refusal is the function's own error (200 with
// "errorMessage"), the other failures errors of the Lambda service.
HttpResponse FunctionReply(const Outcome& outcome) {
    // The kinds are listed without a default, which lets the compiler warn when a new kind is
    // added and not handled here.
    switch (outcome.kind) {
        case Outcome::Kind::Ok:
            return JsonReply(200, outcome.body);
        case Outcome::Kind::Forbidden:
            return LambdaServiceError(403, "AccessDeniedException", outcome.error);
        case Outcome::Kind::BadRequest:
            return LambdaServiceError(400, "InvalidRequestContentException", outcome.error);
        case Outcome::Kind::Failed:
            return LambdaServiceError(500, "ServiceException", outcome.error);
        // Not found is a function error with status 200 here, whereas the wallet route answers it
        // with 404.
        case Outcome::Kind::NotFound:
        case Outcome::Kind::Refused:
            break;
    }
    // The function ran and refused: a function error, as Lambda reports an unhandled one.
    HttpResponse response = JsonReply(200, {{"errorMessage", outcome.error}, {"errorType", "Error"}});
    // The status is 200 in this case, so this header is what marks the reply as a failure.
    response.headers.emplace_back("X-Amz-Function-Error", "Unhandled");
    return response;
}

// The functions. Each reads its payload (a field it cannot use throws InputError) and asks the
// player service.

HttpResponse GameSettingsFunction(const FunctionCall& call) {
    // The settings are kept as ready JSON text and sent as they are. The same text is served
    // unsigned at /live/GameSettings.
    HttpResponse response;
    response.body = call.data.gameSettings;
    return response;
}

// One EventData object, or an EventDataBatch {"events": [...]}.
HttpResponse RecordEventBatchFunction(const FunctionCall& call) {
    json events = json::array();
    if (const json* batch = Find(call.payload, "events")) {
        // A null "events" ends here too, since Find reports a key that is present whatever its
        // value.
        if (!batch->is_array()) throw InputError{"Field events must be an array"};
        for (const json& event : *batch) {
            // Thrown before anything is recorded, so one bad element refuses the whole batch.
            if (!event.is_object()) throw InputError{"Every element of events must be an object"};
            events.push_back(event);
        }
    } else {
        if (!Find(call.payload, "eventDescription") && !Find(call.payload, "location")) {
            throw InputError{"Missing required field: events or eventDescription"};
        }
        // Without "events" the payload itself is the single event, and the events are passed on as
        // an array in both forms.
        events.push_back(call.payload);
    }
    return FunctionReply(call.players.Messages().RecordEvents(events, call.identity, call.address, call.now));
}

HttpResponse ChessCoreFunction(const FunctionCall& call) {
    std::string type = RequireString(call.payload, "requestType");
    if (type != "levels") throw InputError{"Unknown requestType: " + type};
    std::string uid = Uid(call.payload);
    int lastLevel = 1;
    if (const json* last = Find(call.payload, "lastLevel"); last && !last->is_null()) {
        // Clamped while still an int64, then narrowed: -5 becomes 1 and anything above 2^30
        // (1073741824) becomes 2^30, so the cast to int cannot overflow.
        lastLevel = static_cast<int>(std::clamp<int64_t>(RequireInteger(*last, "lastLevel"), 1, 1 << 30));
    }
    return FunctionReply(call.players.Wallet().Levels(uid, call.identity, lastLevel, call.now));
}

HttpResponse GetDbIdFunction(const FunctionCall& call) {
    return FunctionReply(call.players.Identity().DatabaseId(Uid(call.payload), call.identity, call.now));
}

// The player's messages, or with "op" one message ("get") or its seen and clicked records.
HttpResponse MessagesFunction(const FunctionCall& call) {
    std::string uid = Uid(call.payload);
    const std::string* host = Header(call.request, "Host");
    // Links in the messages start with the host name the client used to get here, so they lead
    // back the same way; loopback stands in when there is no Host header.
    std::string base = "http://" + (host ? *host : std::string("127.0.0.1"));
    const json* op = Find(call.payload, "op");
    if (!op || op->is_null()) return FunctionReply(call.players.Messages().ForPlayer(uid, call.identity, base, call.now));
    std::string operation = RequireString(call.payload, "op");
    // Read before the operation is looked at, so an unknown op without a guid is answered with the
    // missing guid.
    std::string guid = RequireString(call.payload, "guid", kMaxIdLength);
    if (operation == "get") {
        return FunctionReply(call.players.Messages().ByGuid(uid, call.identity, guid, base, call.now));
    }
    if (operation == "markSeen" || operation == "clicked") {
        // Both records go through one call: the flag is true for "clicked" and false for
        // "markSeen".
        return FunctionReply(
            call.players.Messages().Mark(uid, call.identity, guid, operation == "clicked", call.now));
    }
    throw InputError{"Unknown op: " + operation};
}

HttpResponse ClaimInstantRewardFunction(const FunctionCall& call) {
    std::string uid = Uid(call.payload);
    return FunctionReply(call.players.Messages().ClaimInstantReward(
        uid, call.identity, RequireString(call.payload, "messageGuid", kMaxIdLength), call.now, call.once));
}

// Referral codes: "get" one's own, "use" another's.
HttpResponse WalletFunction(const FunctionCall& call) {
    std::string uid = Uid(call.payload);
    std::string type = RequireString(call.payload, "requestType");
    if (type != "referral") throw InputError{"Unknown requestType: " + type};
    std::string referralType = RequireString(call.payload, "referralRequestType");
    // Takes no SignedOnce, unlike "use" below: asking again with the same signed request is
    // allowed.
    if (referralType == "get") return FunctionReply(call.players.Wallet().ReferralGet(uid, call.identity, call.now));
    if (referralType == "use") {
        return FunctionReply(
            call.players.Wallet().ReferralUse(uid, call.identity, RequireString(call.payload, "code", 64), call.now, call.once));
    }
    throw InputError{"Unknown referralRequestType: " + referralType};
}

struct LambdaFunction {
    std::string_view name;
    HttpResponse (*run)(const FunctionCall&);
};

// Names are compared exactly, with regard to case. A new function needs a row here and nothing
// else to be reachable.
constexpr LambdaFunction kFunctions[] = {
    {"Chess-Core", ChessCoreFunction},
    {"Framework-GetDBIDForUser", GetDbIdFunction},
    {"Framework-RecordEventBatch", RecordEventBatchFunction},
    {"Framework-Messages-2", MessagesFunction},
    {"Framework-ClaimInstantReward", ClaimInstantRewardFunction},
    {"Framework-Wallet", WalletFunction},
    {"GameSettings", GameSettingsFunction},
};

}  // namespace

HttpResponse Backend::Lambda(const HttpRequest& request, const std::string& rawName) {
    // "name" or "name:qualifier" (an ARN's last two parts look the same).
    std::string name = rawName;
    // "Chess-Core:live" loses ":live" and has no further colon, so "Chess-Core" remains. With more
    // parts, as in a full ARN with a qualifier, the last is dropped and the one before it is the
    // name.
    if (size_t colon = name.rfind(':'); colon != std::string::npos) {
        std::string before = name.substr(0, colon);
        size_t previous = before.rfind(':');
        name = previous == std::string::npos ? before : before.substr(previous + 1);
    }
    for (const auto& [key, value] : request.query) {
        // The qualifier is checked for its form but selects nothing: each name has one function
        // whatever the qualifier.
        if (key == "Qualifier" && !AllOf(value, 1, 128, QualifierChar)) {
            return LambdaServiceError(400, "InvalidParameterValueException", "Invalid Qualifier: " + value);
        }
    }
    const auto* function = std::find_if(std::begin(kFunctions), std::end(kFunctions),
                                        [&](const LambdaFunction& f) { return f.name == name; });
    // Decided before the signature is checked, so an unknown name gives 404 to unsigned callers as
    // well.
    if (function == std::end(kFunctions)) {
        return LambdaServiceError(404, "ResourceNotFoundException", "Function not found: " + name);
    }

    int64_t now = _clock();
    std::string identity;
    // Verified for the service "lambda"; Wallet and Feedback verify for "execute-api".
    Aws::VerifyResult verified = VerifyCaller(_players, request, "lambda", now, identity);
    if (!verified.ok) return LambdaServiceError(403, "AccessDeniedException", verified.error);
    // A request that changes money is accepted once: the same signed bytes again are a replay.
    const SignedOnce once{verified.signature, verified.validUntilMs};
    const std::string address = ClientAddress(request);

    try {
        // An empty body counts as an object without fields, which suits functions that need none;
        // the others then report their first missing field.
        json payload = ParseObject(request.body.empty() ? std::string("{}") : request.body);
        // The values are matched to FunctionCall's fields by position, so both lists have to keep
        // the same order. Exceptions other than InputError pass through to Handle and become a
        // 500.
        return function->run({_players, _data, request, payload, identity, address, once, now});
    } catch (const InputError& e) {
        return LambdaServiceError(400, "InvalidRequestContentException", e.message);
    }
}

HttpResponse Backend::Wallet(const HttpRequest& request) {
    int64_t now = _clock();
    std::string identity;
    Aws::VerifyResult verified = VerifyCaller(_players, request, "execute-api", now, identity);
    if (!verified.ok) return HttpError(403, verified.error);
    // A request that changes money is accepted once: the same signed bytes again are a replay.
    const SignedOnce once{verified.signature, verified.validUntilMs};

    json payload = ParseObject(request.body);  // InputError reaches Handle: 400
    std::string uid = Uid(payload);
    std::string type = RequireString(payload, "requestType");
    // Read for every request type, so a malformed walletAddress or nftID refuses even a plain
    // "get".
    const NftClaim nft = ReadNftClaim(payload);
    const std::string* host = Header(request, "Host");
    const std::string imageBase = "http://" + (host ? *host : std::string("127.0.0.1"));
    bool nftAnswered = false;  // the operation put the "nft" object in its reply itself
    Outcome outcome;
    if (type == "get") {
        outcome = _players.Wallet().Get(uid, identity, now);
    } else if (type == "nftChallenge") {
        outcome = _players.Nft().Challenge(uid, identity, nft, imageBase, now);
        nftAnswered = true;
    } else if (type == "nftProve") {
        // ReadNftClaim accepts a missing wallet, but a proof has nothing to refer to without one.
        if (nft.walletAddress.empty()) throw InputError{"Missing required field: walletAddress"};
        std::string signature = RequireString(payload, "nftSignature", 256);
        outcome = _players.Nft().Prove(uid, identity, nft, signature, imageBase, now);
        nftAnswered = true;
    } else if (type == "add") {
        double amount = RequireNumber(payload, "amountToAdd");
        if (amount <= 0) throw InputError{"Field amountToAdd must be positive"};
        std::optional<WinProof> proof;
        // The proof is optional and null counts as none; whether an addition may do without one is
        // left to the wallet.
        if (const json* given = Find(payload, "winProof"); given && !given->is_null()) {
            if (!given->is_object()) throw InputError{"Field winProof must be an object"};
            const json* level = Find(*given, "level");
            if (!level) throw InputError{"Field winProof.level must be an integer"};
            const int64_t levelNumber = RequireInteger(*level, "winProof.level");
            const json* moves = Find(*given, "moves");
            // The count is tested before any move is copied, so an oversized list costs no further
            // memory.
            if (!moves || !moves->is_array() || moves->size() > kMaxProofMoves) {
                throw InputError{"Field winProof.moves must be an array of at most 1024 moves"};
            }
            proof.emplace();
            // Narrowed after clamping, as with lastLevel: all negative levels become -1 and the
            // top is 2^20 (1048576).
            proof->level = static_cast<int>(std::clamp<int64_t>(levelNumber, -1, 1 << 20));
            for (const json& move : *moves) {
                if (!move.is_string() || move.get_ref<const std::string&>().size() > 8) {
                    throw InputError{"Field winProof.moves must hold moves such as \"e2e4\""};
                }
                proof->moves.push_back(move.get<std::string>());
            }
        }
        // The proof goes as a pointer to a local, null when none was given, and is valid only
        // during the call.
        outcome = _players.Wallet().Add(uid, identity, amount, now, proof ? &*proof : nullptr, &nft, once);
    } else if (type == "withdraw") {
        double amount = RequireNumber(payload, "amount");
        if (amount <= 0) throw InputError{"Field amount must be positive"};
        outcome =
            _players.Wallet().Withdraw(uid, identity, amount, RequireString(payload, "gamertag", 320), now, once);
    } else if (type == "changeLimit") {
        const json* event = Find(payload, "eventData");
        if (!event || event->is_null()) throw InputError{"Missing required field: eventData"};
        if (!event->is_object()) throw InputError{"Field eventData must be an object"};
        std::string name = RequireString(*event, "name");
        // The name is checked against this fixed set before it reaches the wallet.
        if (name != "RV_Watched" && name != "Inter_Watched" && name != "Banner_Shown") {
            throw InputError{"Unknown eventData.name: " + name};
        }
        double revenue = RequireNumber(*event, "adRevenue");
        // Zero is allowed here, unlike the amounts of "add" and "withdraw".
        if (revenue < 0) throw InputError{"Field adRevenue must not be negative"};
        outcome = _players.Wallet().ChangeLimit(uid, identity, name, revenue, now, once);
    } else if (type == "claimJackpot") {
        outcome = _players.Wallet().ClaimJackpot(uid, identity, now, once);
    } else {
        throw InputError{"Unknown requestType: " + type};
    }
    // Successful replies get the NFT state unless the operation supplied it. The object test is
    // needed because indexing another JSON type by key throws.
    if (outcome.ok() && !nftAnswered && outcome.body.is_object()) {
        // Indexing adds a null "currentAmount" when the reply has none. The reference stays valid
        // while "nft" is inserted below, because nlohmann::json keeps its objects in a std::map.
        const json& amount = outcome.body["currentAmount"];
        outcome.body["nft"] =
            _players.Nft().State(uid, identity, nft, imageBase,
                              amount.is_number() ? static_cast<int64_t>(amount.get<double>()) : 0);
    }
    switch (outcome.kind) {
        case Outcome::Kind::Ok:
            return JsonReply(200, outcome.body);
        case Outcome::Kind::Forbidden:
            return HttpError(403, outcome.error);
        case Outcome::Kind::NotFound:
            return HttpError(404, outcome.error);
        case Outcome::Kind::Failed:
            return HttpError(500, outcome.error);
        case Outcome::Kind::BadRequest:
        case Outcome::Kind::Refused:
            // A refusal by the wallet is a plain 400 with its text, not the 200 with an error body
            // that Lambda functions give.
            break;
    }
    return HttpError(400, outcome.error);
}

// ---- feedback (HTTP API) --------------------------------------------------------------

HttpResponse Backend::Feedback(const HttpRequest& request) {
    int64_t now = _clock();
    std::string identity;
    Aws::VerifyResult verified = VerifyCaller(_players, request, "execute-api", now, identity);
    if (!verified.ok) return HttpError(403, verified.error);

    json payload = ParseObject(request.body);  // InputError reaches Handle: 400
    FeedbackRow row;
    row.uid = Uid(payload);
    // Taken from the signature and not from the payload, which supplies only the UID; the time
    // below likewise comes from the server's clock.
    row.identity = identity;
    row.receivedMs = now;
    // Fills the rest of the row and returns what is wrong with the payload; an empty text means
    // that it can be recorded.
    std::string problem = ReadFeedback(payload, row);
    if (!problem.empty()) return HttpError(400, problem);
    Outcome outcome = _players.Messages().RecordFeedback(row, ClientAddress(request));
    switch (outcome.kind) {
        case Outcome::Kind::Ok:
            return JsonReply(200, outcome.body);
        case Outcome::Kind::Forbidden:
            return HttpError(403, outcome.error);
        case Outcome::Kind::Failed:
            return HttpError(500, outcome.error);
        // Unlike in Wallet, not found has no status of its own here and is answered with 400.
        case Outcome::Kind::NotFound:
        case Outcome::Kind::BadRequest:
        case Outcome::Kind::Refused:
            break;
    }
    return HttpError(400, outcome.error);
}

}  // namespace Torvan::Server
