/*
 * Signs HTTP requests with AWS Signature Version 4 and checks such signatures on arrival. Both
 * directions share one path: the request is reduced to a canonical text, its hash goes into a
 * string to sign together with time and scope, and a key derived from the secret signs that
 * string. Sign returns the headers to add, while Verify parses the Authorization header, rebuilds
 * the same text from the headers it names and compares the results. The two agree only while they
 * use the same canonical helpers, so a change to one of these changes both sides. The OpenSSL
 * objects are kept between calls, with one MAC context per thread.
 */
#include "platform/sigv4/SigV4.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <stdexcept>

#include "rules/Hex.h"
#include "rules/PercentEncoding.h"

namespace Torvan::Aws {
namespace {

// 900000 ms, applied in both directions around the server's time.
constexpr int64_t kMaxClockSkewMs = 15 * 60 * 1000;

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Trims both ends and collapses runs of spaces, as canonical header values require.
std::string TrimValue(std::string_view value) {
    std::string out;
    bool space = false;
    for (char c : value) {
        if (c == ' ' || c == '\t') {
            // A space is only remembered here and written before the next other character. Leading
            // ones are dropped because the output is still empty, trailing ones because nothing
            // follows: "  a   b " gives "a b".
            space = !out.empty();
            continue;
        }
        if (space) out.push_back(' ');
        space = false;
        out.push_back(c);
    }
    return out;
}

// Returns a view into the caller's text, without a copy, and leaves inner spaces as they are,
// unlike TrimValue.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Whether `name` equals `lowerName` (lower case) in any case, without a copy: every request
// looks its headers up this way several times.
bool SameName(std::string_view name, std::string_view lowerName) {
    if (name.size() != lowerName.size()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        // Only `name` is folded, and only in ASCII, so a `lowerName` holding a capital can never
        // match it.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lowerName[i]) return false;
    }
    return true;
}

// Gives the first match, or null when there is none. The pointer refers into `headers`, so it
// lasts only while that list is unchanged.
const std::string* FindHeader(const HeaderList& headers, std::string_view lowerName) {
    for (const auto& [name, value] : headers) {
        if (SameName(name, lowerName)) return &value;
    }
    return nullptr;
}

}  // namespace

std::string HexEncode(std::string_view bytes) {
    return Common::ToHex(bytes);
}

// OpenSSL 3 looks an algorithm named by EVP_sha256() or SHA256() up in its provider tables
// under a process-wide lock on every call; under load that lock showed up as a few percent of
// the CPU. The digest and the MAC are fetched once, and each thread keeps its own HMAC context
// (re-keyed per call, which does no lookup).
const EVP_MD* Sha256Md() {
    // A function static is initialised once even when threads race for it. A failed fetch is kept
    // too, so later calls throw as well.
    static EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    if (!md) throw std::runtime_error("SHA-256 is not available from OpenSSL");
    return md;
}

EVP_MAC_CTX* HmacSha256Context() {
    // Owns one thread's context. The constructor leaves `ctx` null on failure instead of throwing,
    // and the check after the thread_local turns that into an exception on each call from that
    // thread.
    struct Context {
        EVP_MAC_CTX* ctx = nullptr;
        Context() {
            static EVP_MAC* const mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
            if (!mac) return;
            ctx = EVP_MAC_CTX_new(mac);
            char digest[] = "SHA256";
            // The length 0 makes OpenSSL measure the string itself. The parameter only points at
            // `digest`, which therefore has to live until the set call below.
            OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                   OSSL_PARAM_construct_end()};
            if (ctx && !EVP_MAC_CTX_set_params(ctx, params)) {
                EVP_MAC_CTX_free(ctx);
                ctx = nullptr;
            }
        }
        ~Context() { EVP_MAC_CTX_free(ctx); }
    };
    thread_local Context context;
    if (!context.ctx) throw std::runtime_error("HMAC-SHA256 is not available from OpenSSL");
    return context.ctx;
}

std::string Sha256Hex(std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!EVP_Digest(data.data(), data.size(), digest, &length, Sha256Md(), nullptr)) {
        throw std::runtime_error("SHA-256 failed");
    }
    // The digest's 32 bytes become 64 hex characters.
    return HexEncode(std::string_view(reinterpret_cast<const char*>(digest), length));
}

std::string HmacSha256(std::string_view key, std::string_view data) {
    // The context belongs to the calling thread, so no lock is needed. EVP_MAC_init starts a new
    // computation with the new key, which discards what an earlier call left behind.
    EVP_MAC_CTX* ctx = HmacSha256Context();
    unsigned char digest[EVP_MAX_MD_SIZE];
    size_t length = 0;
    if (!EVP_MAC_init(ctx, reinterpret_cast<const unsigned char*>(key.data()), key.size(), nullptr) ||
        !EVP_MAC_update(ctx, reinterpret_cast<const unsigned char*>(data.data()), data.size()) ||
        !EVP_MAC_final(ctx, digest, &length, sizeof digest)) {
        throw std::runtime_error("HMAC-SHA256 failed");
    }
    // Raw bytes, which may include zeros, hence the explicit length. SigningKey feeds them on as
    // the next key; the final signature goes through HexEncode.
    return std::string(reinterpret_cast<const char*>(digest), length);
}

// The second argument of PercentEncode lists characters to leave alone: paths keep their slashes
// as separators, while query names and values have them encoded.
std::string UriEncode(std::string_view text, bool encodeSlash) {
    return Common::PercentEncode(text, encodeSlash ? "" : "/");
}

std::string FormatAmzDate(int64_t unixMs) {
    // The division drops the milliseconds: 1500 gives "19700101T000001Z". Parsing the text again
    // therefore returns 1000.
    std::time_t seconds = static_cast<std::time_t>(unixMs / 1000);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y%m%dT%H%M%SZ", &tm);
    return buffer;
}

std::optional<int64_t> ParseAmzDate(std::string_view amzDate) {
    // The form is fixed at 16 characters, YYYYMMDDTHHMMSSZ, with the T at index 8 and the Z at
    // index 15. Checking the length first keeps the indexing below in range.
    if (amzDate.size() != 16 || amzDate[8] != 'T' || amzDate[15] != 'Z') return std::nullopt;
    for (size_t i = 0; i < 15; ++i) {
        if (i != 8 && !std::isdigit(static_cast<unsigned char>(amzDate[i]))) return std::nullopt;
    }
    // Reads decimal digits at a fixed place. The loop above has already proved them to be digits,
    // so no sign or error can occur here.
    auto number = [&](size_t at, size_t length) {
        int value = 0;
        for (size_t i = at; i < at + length; ++i) value = value * 10 + (amzDate[i] - '0');
        return value;
    };
    std::tm tm{};
    tm.tm_year = number(0, 4) - 1900;
    // The tm structure counts months from 0 and years from 1900. Month "00" becomes -1, which the
    // range check below rejects.
    tm.tm_mon = number(4, 2) - 1;
    tm.tm_mday = number(6, 2);
    tm.tm_hour = number(9, 2);
    tm.tm_min = number(11, 2);
    tm.tm_sec = number(13, 2);
    if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 ||
        tm.tm_min > 59 || tm.tm_sec > 60) {
        return std::nullopt;
    }
    // timegm reads the fields as UTC; mktime would shift the result by the machine's time zone.
    return static_cast<int64_t>(timegm(&tm)) * 1000;
}

std::string CanonicalUri(std::string_view path, std::string_view service) {
    // An empty path counts as "/", so both spellings of the root sign alike.
    std::string once = UriEncode(path.empty() ? std::string_view("/") : path, false);
    if (service == "s3") return once;
    // Services other than S3 sign the path encoded twice: "/a b" becomes "/a%20b" and then
    // "/a%2520b", since the second pass encodes the percent sign. S3 signs the single encoding.
    return UriEncode(once, false);
}

std::string CanonicalQuery(const std::vector<std::pair<std::string, std::string>>& query) {
    std::vector<std::pair<std::string, std::string>> encoded;
    encoded.reserve(query.size());
    for (const auto& [name, value] : query)
        encoded.emplace_back(UriEncode(name, true), UriEncode(value, true));
    // Sorting has to follow the encoding, because encoding changes the order: "{" sorts after "z",
    // but its encoded form "%7B" sorts before it. Equal names are ordered by value.
    std::sort(encoded.begin(), encoded.end());
    std::string out;
    for (const auto& [name, value] : encoded) {
        if (!out.empty()) out.push_back('&');
        out += name;
        // The equals sign is written even for an empty value, so a bare parameter `acl` becomes
        // "acl=".
        out.push_back('=');
        out += value;
    }
    return out;
}

// Returns the header block, one "name:value" line each, and the list of names joined by
// semicolons. Both come from the same sorted list, so they agree in content and order. "Host: a"
// and "X-Amz-Date: b" give "host:a\nx-amz-date:b\n" and "host;x-amz-date".
std::pair<std::string, std::string> CanonicalHeaders(const HeaderList& headers) {
    std::vector<std::pair<std::string, std::string>> lowered;
    for (const auto& [name, value] : headers) {
        std::string key = Lower(Trim(name));
        std::string trimmed = TrimValue(value);
        // Values of a repeated header join in the order they arrive, before the sort, so swapping
        // two of them changes the signature.
        auto same =
            std::find_if(lowered.begin(), lowered.end(), [&](const auto& h) { return h.first == key; });
        if (same != lowered.end()) {
            same->second += "," + trimmed;  // repeated headers join with commas
        } else {
            lowered.emplace_back(std::move(key), std::move(trimmed));
        }
    }
    std::sort(lowered.begin(), lowered.end());
    std::string lines;
    std::string names;
    for (const auto& [name, value] : lowered) {
        lines += name + ":" + value + "\n";
        if (!names.empty()) names.push_back(';');
        names += name;
    }
    return {lines, names};
}

std::string CanonicalRequest(const SignableRequest& request, std::string_view service,
                             std::string_view payloadHash) {
    auto [lines, names] = CanonicalHeaders(request.headers);
    std::string out;
    out += request.method + "\n";
    out += CanonicalUri(request.path, service) + "\n";
    out += CanonicalQuery(request.query) + "\n";
    // Each header line already ends in a newline, so this one adds the empty line that separates
    // the block from the names.
    out += lines + "\n";
    out += names + "\n";
    // The hash ends the text without a newline; one more byte here would change every signature.
    out += payloadHash;
    return out;
}

std::string CredentialScope(std::string_view date, std::string_view region, std::string_view service) {
    std::string out;
    out.append(date).append("/").append(region).append("/").append(service).append("/aws4_request");
    return out;
}

std::string StringToSign(std::string_view amzDate, std::string_view scope,
                         std::string_view canonicalRequest) {
    std::string out = "AWS4-HMAC-SHA256\n";
    // Only the hash of the canonical request is signed, so this string stays short whatever the
    // size of the request.
    out.append(amzDate).append("\n").append(scope).append("\n").append(Sha256Hex(canonicalRequest));
    return out;
}

// Each step's raw result is the key of the next, so the order date, region, service is part of the
// outcome. The key fits one day, region and service only, and the secret itself never signs a
// request directly.
std::string SigningKey(std::string_view secretKey, std::string_view date, std::string_view region,
                       std::string_view service) {
    std::string key = HmacSha256("AWS4" + std::string(secretKey), date);
    key = HmacSha256(key, region);
    key = HmacSha256(key, service);
    return HmacSha256(key, "aws4_request");
}

// Returns only the headers to add, which the caller must put on the request unchanged. All headers
// already in `request` are signed too, so none may be altered afterwards, and Host must be among
// them for Verify to accept the result. `amzDate` has to be in the form FormatAmzDate writes.
HeaderList Sign(const SignableRequest& request, const Credentials& credentials, std::string_view region,
                std::string_view service, std::string_view amzDate) {
    std::string payloadHash = Sha256Hex(request.body);
    HeaderList added;
    added.emplace_back("X-Amz-Date", std::string(amzDate));
    if (!credentials.sessionToken.empty())
        added.emplace_back("X-Amz-Security-Token", credentials.sessionToken);
    added.emplace_back("X-Amz-Content-Sha256", payloadHash);

    // Works on a copy so that the new date, token and hash headers are covered by the signature.
    // Authorization is added later and stays outside it, as it carries the signature.
    SignableRequest signedRequest = request;
    for (const auto& header : added) signedRequest.headers.push_back(header);
    // The first eight characters are the day, which the scope and the signing key both use.
    std::string date(amzDate.substr(0, 8));
    std::string scope = CredentialScope(date, region, service);
    std::string canonical = CanonicalRequest(signedRequest, service, payloadHash);
    std::string signature = HexEncode(HmacSha256(SigningKey(credentials.secretKey, date, region, service),
                                                 StringToSign(amzDate, scope, canonical)));
    std::string signedNames = CanonicalHeaders(signedRequest.headers).second;
    added.emplace_back("Authorization", "AWS4-HMAC-SHA256 Credential=" + credentials.accessKeyId + "/" +
                                            scope + ", SignedHeaders=" + signedNames +
                                            ", Signature=" + signature);
    return added;
}

// Splits the header into its parts without judging whether they are genuine; that is left to
// Verify. Any form it can't use gives nullopt.
std::optional<AuthorizationHeader> ParseAuthorization(std::string_view value) {
    constexpr std::string_view kAlgorithm = "AWS4-HMAC-SHA256";
    value = Trim(value);
    if (value.substr(0, kAlgorithm.size()) != kAlgorithm) return std::nullopt;
    value.remove_prefix(kAlgorithm.size());
    AuthorizationHeader out;
    std::string credential;
    std::string signedHeaders;
    while (!value.empty()) {
        size_t comma = value.find(',');
        std::string_view part = Trim(value.substr(0, comma));
        // Without a comma the part was the last one, and the emptied view ends the loop. Keys
        // other than the three below are ignored, and a repeated key overwrites the earlier value.
        value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
        size_t eq = part.find('=');
        if (eq == std::string_view::npos) return std::nullopt;
        std::string_view key = Trim(part.substr(0, eq));
        std::string_view val = Trim(part.substr(eq + 1));
        if (key == "Credential") {
            credential = val;
        } else if (key == "SignedHeaders") {
            signedHeaders = val;
        } else if (key == "Signature") {
            out.signature = val;
        }
    }
    // Credential = AKID/date/region/service/aws4_request
    std::vector<std::string> scope;
    size_t start = 0;
    while (true) {
        size_t slash = credential.find('/', start);
        // When no slash is left, the count is still at least the length of the rest, so substr
        // takes everything to the end. An empty credential gives one empty piece and fails the
        // count below.
        scope.push_back(credential.substr(start, slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    // Exactly five pieces are needed, so an access key id containing a slash is refused. The date
    // is checked only for length here; Verify compares it with X-Amz-Date.
    if (scope.size() != 5 || scope[4] != "aws4_request" || scope[0].empty() || scope[1].size() != 8) {
        return std::nullopt;
    }
    out.accessKeyId = scope[0];
    out.date = scope[1];
    out.region = scope[2];
    out.service = scope[3];
    start = 0;
    while (!signedHeaders.empty()) {
        size_t semi = signedHeaders.find(';', start);
        out.signedHeaders.push_back(signedHeaders.substr(start, semi - start));
        if (semi == std::string::npos) break;
        start = semi + 1;
    }
    // 64 is the length of a SHA-256 result in hex.
    if (out.signedHeaders.empty() || out.signature.size() != 64) return std::nullopt;
    return out;
}

// Runs the cheap checks on form, service and time first, then looks up the credentials, and hashes
// the body last. The first failure sets `error` and returns with `ok` not set by this function.
VerifyResult Verify(const SignableRequest& request, const CredentialLookup& lookup, std::string_view service,
                    int64_t nowMs) {
    VerifyResult result;
    const std::string* authorization = FindHeader(request.headers, "authorization");
    if (!authorization) {
        result.error = "Missing Authentication Token";
        return result;
    }
    auto parsed = ParseAuthorization(*authorization);
    if (!parsed) {
        result.error = "Malformed Authorization header";
        return result;
    }
    if (parsed->service != service) {
        result.error = "Credential should be scoped to correct service: '" + std::string(service) + "'";
        return result;
    }
    const std::string* amzDate = FindHeader(request.headers, "x-amz-date");
    auto when = amzDate ? ParseAmzDate(*amzDate) : std::nullopt;
    // `when` is set only if the header was found, so `amzDate` is not null once the first test
    // passes. The day must equal the one in the credential, since that one picks the signing key.
    if (!when || amzDate->substr(0, 8) != parsed->date) {
        result.error = "Missing or malformed X-Amz-Date";
        return result;
    }
    // Exactly 15 minutes early or late still passes.
    if (*when > nowMs + kMaxClockSkewMs || *when < nowMs - kMaxClockSkewMs) {
        result.error = "Signature expired: request date is more than 15 minutes from the server time";
        return result;
    }
    // Compares exactly, so the SignedHeaders list has to be in lower case: "Host" there doesn't
    // count as "host".
    auto signedHas = [&](std::string_view name) {
        return std::find(parsed->signedHeaders.begin(), parsed->signedHeaders.end(), name) !=
               parsed->signedHeaders.end();
    };
    if (!signedHas("host") || !signedHas("x-amz-date")) {
        result.error = "Host and X-Amz-Date must be signed";
        return result;
    }
    // An empty lookup function is treated like an unknown access key.
    auto credentials = lookup ? lookup(parsed->accessKeyId) : std::nullopt;
    if (!credentials) {
        result.error = "The security token included in the request is invalid";
        return result;
    }
    // Zero means the credentials don't expire. At the very millisecond of expiry they are already
    // refused.
    if (credentials->expirationMs != 0 && nowMs >= credentials->expirationMs) {
        result.error = "The security token included in the request is expired";
        return result;
    }
    // Temporary credentials need their token in the request and also among the signed headers.
    // Credentials without a token skip this block.
    if (!credentials->sessionToken.empty()) {
        const std::string* token = FindHeader(request.headers, "x-amz-security-token");
        // Constant time, like the signature compare below: the token is a secret.
        const bool same = token && token->size() == credentials->sessionToken.size() &&
                          CRYPTO_memcmp(token->data(), credentials->sessionToken.data(), token->size()) == 0;
        if (!same || !signedHas("x-amz-security-token")) {
            result.error = "The security token included in the request is invalid";
            return result;
        }
    }
    // Headers and body start empty: the loop below adds the signed headers, and the body enters
    // only through its hash.
    SignableRequest canonicalSource{request.method, request.path, request.query, {}, {}};
    // Takes every occurrence of each listed header, in request order, so repeated ones join as
    // they did when signing. Headers not listed have no effect on the signature.
    for (const std::string& name : parsed->signedHeaders) {
        bool found = false;
        for (const auto& [headerName, value] : request.headers) {
            if (SameName(headerName, name)) {
                canonicalSource.headers.emplace_back(name, value);
                found = true;
            }
        }
        if (!found) {
            result.error = "Signed header missing: " + name;
            return result;
        }
    }
    // Hashed from the body received, not taken from the X-Amz-Content-Sha256 header, so a changed
    // body changes the expected signature.
    std::string payloadHash = Sha256Hex(request.body);
    std::string scope = CredentialScope(parsed->date, parsed->region, parsed->service);
    std::string expected = HexEncode(
        HmacSha256(SigningKey(credentials->secretKey, parsed->date, parsed->region, parsed->service),
                   StringToSign(*amzDate, scope, CanonicalRequest(canonicalSource, service, payloadHash))));
    // The sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both.
    // The comparison is on hex text, so the case of the letters counts.
    if (expected.size() != parsed->signature.size() ||
        CRYPTO_memcmp(expected.data(), parsed->signature.data(), expected.size()) != 0) {
        result.error = "The request signature we calculated does not match the signature you provided";
        return result;
    }
    result.ok = true;
    result.accessKeyId = parsed->accessKeyId;
    result.signature = std::move(expected);
    // The last moment at which the clock check above would still accept this request. One dated 5
    // minutes ahead of the server stays valid for 20 minutes from now.
    result.validUntilMs = *when + kMaxClockSkewMs;
    return result;
}

}  // namespace Torvan::Aws
