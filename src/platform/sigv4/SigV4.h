#pragma once
// AWS Signature Version 4: signing requests on the client and verifying them on the
// reference backend. OpenSSL only, so both sides share one implementation.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Torvan::Aws {

// Temporary credentials as Cognito hands them out.
struct Credentials {
    std::string accessKeyId;
    std::string secretKey;
    std::string sessionToken;
    int64_t expirationMs = 0;  // Unix milliseconds; 0 = never expires
};

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The parts of an HTTP request that take part in the signature.
struct SignableRequest {
    std::string method;  // "GET", "POST", ...
    std::string path;    // decoded absolute path, e.g. "/2015-03-31/functions/Chess-Core/invocations"
    std::vector<std::pair<std::string, std::string>> query;  // decoded name/value pairs
    HeaderList headers;  // headers to sign (e.g. host, content-type, x-amz-target); any case
    std::string body;
};

std::string HexEncode(std::string_view bytes);
std::string Sha256Hex(std::string_view data);
// Raw 32-byte HMAC-SHA256.
std::string HmacSha256(std::string_view key, std::string_view data);
// RFC 3986 percent-encoding as SigV4 requires (unreserved kept, uppercase hex).
std::string UriEncode(std::string_view text, bool encodeSlash);

// "20150830T123600Z" from Unix milliseconds, and back (nullopt when malformed).
std::string FormatAmzDate(int64_t unixMs);
std::optional<int64_t> ParseAmzDate(std::string_view amzDate);

// The canonical URI: S3 encodes the path once, every other service twice.
std::string CanonicalUri(std::string_view path, std::string_view service);
std::string CanonicalQuery(const std::vector<std::pair<std::string, std::string>>& query);
// Lowercased, sorted "name:value\n" lines and the matching "a;b;c" list.
std::pair<std::string, std::string> CanonicalHeaders(const HeaderList& headers);
std::string CanonicalRequest(const SignableRequest& request, std::string_view service,
                             std::string_view payloadHash);
std::string CredentialScope(std::string_view date, std::string_view region, std::string_view service);
std::string StringToSign(std::string_view amzDate, std::string_view scope, std::string_view canonicalRequest);
// Raw signing key: HMAC chain over date, region, service and "aws4_request".
std::string SigningKey(std::string_view secretKey, std::string_view date, std::string_view region,
                       std::string_view service);

// Signs the request: returns the headers to add (X-Amz-Date, X-Amz-Security-Token when the
// credentials carry a token, X-Amz-Content-Sha256, Authorization). The request's own headers
// plus the added amz headers are the signed headers.
HeaderList Sign(const SignableRequest& request, const Credentials& credentials, std::string_view region,
                std::string_view service, std::string_view amzDate);

// Server side. The parsed Authorization header.
struct AuthorizationHeader {
    std::string accessKeyId;
    std::string date;  // yyyymmdd
    std::string region;
    std::string service;
    std::vector<std::string> signedHeaders;
    std::string signature;
};
std::optional<AuthorizationHeader> ParseAuthorization(std::string_view value);

struct VerifyResult {
    bool ok = false;
    std::string error;        // why it was refused
    std::string accessKeyId;  // the signer when ok
    // When ok: the request's signature (lower-case hex) and the last moment it is accepted
    // (its date plus the allowed skew), for a receiver that accepts a request once.
    std::string signature;
    int64_t validUntilMs = 0;
};

using CredentialLookup = std::function<std::optional<Credentials>(const std::string& accessKeyId)>;

// Verifies a received request. `request.headers` are all headers as received (the Authorization,
// X-Amz-Date and X-Amz-Security-Token among them). Checks the service, the date (within
// 15 minutes of nowMs), the credentials (known, not expired, token matches), and the signature
// (constant-time compare).
VerifyResult Verify(const SignableRequest& request, const CredentialLookup& lookup, std::string_view service,
                    int64_t nowMs);

}  // namespace Torvan::Aws
