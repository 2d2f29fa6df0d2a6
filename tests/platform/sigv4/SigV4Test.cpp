// SigV4 against AWS's published signing examples, plus sign/verify round trips.
#include "platform/sigv4/SigV4.h"

#include <gtest/gtest.h>

using namespace Torvan::Aws;

namespace {

// The documented IAM ListUsers example.
SignableRequest IamListUsers() {
    SignableRequest request;
    request.method = "GET";
    request.path = "/";
    // Version stands before Action here while the expected canonical query has Action first, so
    // the test using this request fails if sorting is lost.
    request.query = {{"Version", "2010-05-08"}, {"Action", "ListUsers"}};
    // Names are in mixed case on purpose of the comparison: the canonical form must lower-case
    // them, and the signed-name list is built from the same three.
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"},
                       {"Host", "iam.amazonaws.com"},
                       {"X-Amz-Date", "20150830T123600Z"}};
    return request;
}

// The expected signing key and both expected signatures in the first two tests derive from this
// value, so changing it invalidates those hex strings. The Verify tests use their own credentials
// instead.
constexpr const char* kSecret = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY";
// In milliseconds, and the same instant as the timestamp text used throughout. Signed() stamps
// requests with that text and the Verify tests count their clock from this number, so the two must
// change together.
constexpr int64_t kExampleTimeMs = 1440938160000;  // 2015-08-30T12:36:00Z

}  // namespace

// Checks each stage of the signature in turn, each one feeding the next, so the first failing
// expectation shows which stage went wrong.
TEST(ServerSigV4, IamExampleIntermediateValues) {
    SignableRequest request = IamListUsers();
    // The payload hash is passed in separately as hex and becomes the last line of the canonical
    // request.
    std::string canonical = CanonicalRequest(request, "iam", Sha256Hex(""));
    EXPECT_EQ(canonical,
              "GET\n/\nAction=ListUsers&Version=2010-05-08\n"
              "content-type:application/x-www-form-urlencoded; charset=utf-8\nhost:iam.amazonaws.com\n"
              "x-amz-date:20150830T123600Z\n\ncontent-type;host;x-amz-date\n"
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // This digest comes back as the last line of the string to sign. Checking it here separates a
    // canonicalisation error from one in StringToSign.
    EXPECT_EQ(Sha256Hex(canonical), "f536975d06c0309214f805bb90ccff089219ecd68b2577efef23edd43b7e1a59");
    std::string scope = CredentialScope("20150830", "us-east-1", "iam");
    std::string toSign = StringToSign("20150830T123600Z", scope, canonical);
    EXPECT_EQ(toSign,
              "AWS4-HMAC-SHA256\n20150830T123600Z\n20150830/us-east-1/iam/aws4_request\n"
              "f536975d06c0309214f805bb90ccff089219ecd68b2577efef23edd43b7e1a59");
    // The date, region and service must match those in the scope. The key is raw bytes: it is
    // hex-encoded only for comparison and goes into HmacSha256 unencoded.
    std::string key = SigningKey(kSecret, "20150830", "us-east-1", "iam");
    EXPECT_EQ(HexEncode(key), "c4afb1cc5771d871763a393e44b703571b55cc28424d1a5e86da6ed3c154a4b9");
    EXPECT_EQ(HexEncode(HmacSha256(key, toSign)),
              "5d672d79c15b13162d9279b0855cfba6789a8edb4c82c400e06b5924a6f2b5d7");
}

// Runs the same chain as the test above on a request with no query and two headers, comparing only
// the final signature.
TEST(ServerSigV4, GetVanillaSuiteSignature) {
    SignableRequest request{
        "GET", "/", {}, {{"Host", "example.amazonaws.com"}, {"X-Amz-Date", "20150830T123600Z"}}, ""};
    std::string canonical = CanonicalRequest(request, "service", Sha256Hex(""));
    std::string toSign =
        StringToSign("20150830T123600Z", CredentialScope("20150830", "us-east-1", "service"), canonical);
    EXPECT_EQ(HexEncode(HmacSha256(SigningKey(kSecret, "20150830", "us-east-1", "service"), toSign)),
              "5fa00fa31553b73ebf1942676e86291e8372ff2a2260956d9b8aae1d763fbf31");
}

TEST(ServerSigV4, EncodingAndDates) {
    // The flag decides whether a slash is encoded: false keeps it, as paths need, and true turns
    // it into %2F. The tilde is unreserved and stays, while a space becomes %20, not a plus sign.
    EXPECT_EQ(UriEncode("a b/c~d*", false), "a%20b/c~d%2A");
    EXPECT_EQ(UriEncode("a/b", true), "a%2Fb");
    // Non-S3 services encode the path twice, S3 once.
    EXPECT_EQ(CanonicalUri("/a b", "lambda"), "/a%2520b");
    // One pass gives %20. In the Lambda case above, the second pass encodes the percent sign
    // itself as %25, which gives %2520.
    EXPECT_EQ(CanonicalUri("/a b", "s3"), "/a%20b");
    // Pairs sort by name and then by value, and a repeated name keeps both entries: a=1 comes
    // before a=x%20y, although it was given last.
    EXPECT_EQ(CanonicalQuery({{"b", "2"}, {"a", "x y"}, {"a", "1"}}), "a=1&a=x%20y&b=2");
    EXPECT_EQ(FormatAmzDate(kExampleTimeMs), "20150830T123600Z");
    EXPECT_EQ(ParseAmzDate("20150830T123600Z"), kExampleTimeMs);
    // In order: empty, no T separator, a letter among the digits, month 13, and no closing Z. Each
    // must give an empty optional rather than a wrong time.
    for (const char* bad :
         {"", "20150830123600Z", "2015083XT123600Z", "20151330T123600Z", "20150830T123600"}) {
        EXPECT_FALSE(ParseAmzDate(bad).has_value()) << bad;
    }
    // X-A and x-a are one header once lower-cased: their values join with a comma in the order
    // given, and the name is listed once. Outer spaces are trimmed and inner runs shrink to one.
    auto [lines, names] = CanonicalHeaders({{"X-B", "  two   words "}, {"x-a", "1"}, {"X-A", "2"}});
    EXPECT_EQ(lines, "x-a:1,2\nx-b:two words\n");
    EXPECT_EQ(names, "x-a;x-b");
}

class ServerSigV4Verify : public ::testing::Test {
protected:
    // These expire one hour after the example time.
    Credentials creds{"ASIAKEY1", "secret-one", "token-one", kExampleTimeMs + 3600 * 1000};
    // Reads creds at call time and knows only that one key id; for another it returns nullopt,
    // which Verify has to refuse.
    CredentialLookup lookup = [this](const std::string& id) -> std::optional<Credentials> {
        if (id == creds.accessKeyId) return creds;
        return std::nullopt;
    };

    // Builds a request signed with the given credentials, which need not be the ones lookup
    // returns. The tests make forged requests that way.
    SignableRequest Signed(const Credentials& with, const std::string& amzDate = "20150830T123600Z") {
        SignableRequest request{"POST",
                                "/2015-03-31/functions/Chess-Core/invocations",
                                {{"Qualifier", "live"}},
                                {{"Host", "127.0.0.1:8080"}, {"Content-Type", "application/json"}},
                                R"({"UID":"u1"})"};
        // Sign returns the headers instead of adding them, so they must be appended before Verify
        // can find the signature.
        for (auto& header : Sign(request, with, "us-east-1", "lambda", amzDate))
            request.headers.push_back(header);
        return request;
    }
};

TEST_F(ServerSigV4Verify, AcceptsOwnSignatureAndNamesSigner) {
    SignableRequest request = Signed(creds);
    // One minute after signing, so inside both the accepted clock difference and the credentials'
    // lifetime.
    VerifyResult result = Verify(request, lookup, "lambda", kExampleTimeMs + 60 * 1000);
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.accessKeyId, "ASIAKEY1");
}

TEST_F(ServerSigV4Verify, RefusesTamperingForgeryAndStaleness) {
    struct Case {
        const char* name;
        std::function<void(SignableRequest&)> mutate;
        int64_t nowMs;
        const char* service;
    };
    const int64_t now = kExampleTimeMs;
    // Rows with an empty mutation leave the signed request intact and change only the clock or the
    // service name given to Verify.
    std::vector<Case> cases = {
        {"body changed", [](SignableRequest& r) { r.body = R"({"UID":"u2"})"; }, now, "lambda"},
        {"path changed",
         [](SignableRequest& r) { r.path = "/2015-03-31/functions/GameSettings/invocations"; }, now,
         "lambda"},
        {"query changed", [](SignableRequest& r) { r.query[0].second = "dev"; }, now, "lambda"},
        {"no authorization",
         [](SignableRequest& r) {
             // The spelling must match what Sign returns. If nothing were erased, the request
             // would stay valid and the row would fail.
             std::erase_if(r.headers, [](auto& h) { return h.first == "Authorization"; });
         },
         now, "lambda"},
        {"token swapped",
         [](SignableRequest& r) {
             for (auto& h : r.headers)
                 if (h.first == "X-Amz-Security-Token") h.second = "other";
         },
         now, "lambda"},
        {"date 16 minutes old", [](SignableRequest&) {}, now + 16 * 60 * 1000, "lambda"},
        {"date 16 minutes ahead", [](SignableRequest&) {}, now - 16 * 60 * 1000, "lambda"},
        {"credentials expired", [](SignableRequest&) {}, now + 3600 * 1000, "lambda"},
        {"wrong service", [](SignableRequest&) {}, now, "execute-api"},
    };
    for (auto& c : cases) {
        // Signed afresh for each row, so one row's change does not carry over; the mutation comes
        // after signing, which is what makes it tampering.
        SignableRequest request = Signed(creds);
        c.mutate(request);
        VerifyResult result = Verify(request, lookup, c.service, c.nowMs);
        EXPECT_FALSE(result.ok) << c.name;
        EXPECT_FALSE(result.error.empty()) << c.name;
    }
    // Signed with a secret the server never issued for that key id.
    Credentials forged = creds;
    // The key id is still known, so lookup succeeds and the refusal has to come from comparing
    // signatures.
    forged.secretKey = "guessed";
    EXPECT_FALSE(Verify(Signed(forged), lookup, "lambda", now).ok);
    // A key id the server does not know.
    Credentials stranger{"ASIAOTHER", "secret-one", "token-one", 0};
    // Secret and token equal the known ones, leaving only the id to cause the refusal.
    EXPECT_FALSE(Verify(Signed(stranger), lookup, "lambda", now).ok);
}

// Each check that a valid signature alone would not catch, on its own: the request's signature
// is good for what it signed, and only the one check stands in the way.
TEST_F(ServerSigV4Verify, EachCheckBesideTheSignatureRefusesOnItsOwn) {
    const int64_t now = kExampleTimeMs;
    // Signed over a token the server never issued with these credentials.
    Credentials otherToken = creds;
    otherToken.sessionToken = "token-two";
    VerifyResult wrongToken = Verify(Signed(otherToken), lookup, "lambda", now);
    EXPECT_FALSE(wrongToken.ok);
    // Matching the error text shows that the token check refused, not the signature comparison.
    EXPECT_NE(wrongToken.error.find("security token"), std::string::npos) << wrongToken.error;

    // The right token, sent but left out of the signature.
    Credentials noToken = creds;
    noToken.sessionToken.clear();
    SignableRequest unsignedToken = Signed(noToken);
    // Added after signing, so the value is right but the name is missing from the signed headers.
    // The signature still matches, because it covers only the headers it lists.
    unsignedToken.headers.emplace_back("X-Amz-Security-Token", creds.sessionToken);
    VerifyResult tokenNotSigned = Verify(unsignedToken, lookup, "lambda", now);
    EXPECT_FALSE(tokenNotSigned.ok);
    EXPECT_NE(tokenNotSigned.error.find("security token"), std::string::npos) << tokenNotSigned.error;

    // The Host header sent but not signed.
    SignableRequest hostless{"POST",
                             "/2015-03-31/functions/Chess-Core/invocations",
                             {{"Qualifier", "live"}},
                             {{"Content-Type", "application/json"}},
                             R"({"UID":"u1"})"};
    for (auto& header : Sign(hostless, creds, "us-east-1", "lambda", "20150830T123600Z"))
        hostless.headers.push_back(header);
    // Appending Host before the Sign loop would put it under the signature and defeat the case.
    hostless.headers.emplace_back("Host", "127.0.0.1:8080");
    VerifyResult hostNotSigned = Verify(hostless, lookup, "lambda", now);
    EXPECT_FALSE(hostNotSigned.ok);
    EXPECT_NE(hostNotSigned.error.find("Host"), std::string::npos) << hostNotSigned.error;

    // The untouched requests pass, so the refusals above are the checks' and not the signature's.
    EXPECT_TRUE(Verify(Signed(creds), lookup, "lambda", now).ok);
    // Covers credentials without a session token. The expiry of 0 must not be read as long past,
    // since this request has to pass.
    Credentials tokenless{"ASIAKEY2", "secret-two", "", 0};
    // Ignores the id it is given and returns the same credentials for every request.
    CredentialLookup tokenlessLookup = [&](const std::string&) -> std::optional<Credentials> {
        return tokenless;
    };
    EXPECT_TRUE(Verify(Signed(tokenless), tokenlessLookup, "lambda", now).ok);
}
