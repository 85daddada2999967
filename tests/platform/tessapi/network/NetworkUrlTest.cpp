#include "platform/tessapi/network/NetworkUrl.h"

#include "platform/tessapi/StoreSites.h"
#include "platform/tessapi/engine/StoreUrl.h"

#include <gmock/gmock.h>

#include <stdexcept>

namespace tessapi::network {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Kind = NetworkUrl::Kind;

std::string refusalOf(const std::string& text) {
    try {
        NetworkUrl url{text};
    } catch (const std::invalid_argument& refusal) {
        return refusal.what();
    }
    return "taken";
}

TEST(NetworkUrlTest, OneServerHasAHostAndASite) {
    const NetworkUrl url{"redis://store.example/berlin-3"};
    EXPECT_EQ(url.kind, Kind::server);
    EXPECT_FALSE(url.isEncrypted);
    EXPECT_EQ(url.endpoints, (std::vector<Endpoint>{{"store.example", 6379, ""}}));
    EXPECT_EQ(url.site, "berlin-3");
    EXPECT_EQ(url.user, "");
    EXPECT_EQ(url.text(), "redis://store.example/berlin-3");
}

TEST(NetworkUrlTest, UserPortAndOptionsMayBeSaid) {
    const NetworkUrl url{"rediss://gateway@10.0.0.7:7000/b?password-file=/etc/velk/p&ca-file=/ca"
                         "&cert-file=/c&key-file=/k"};
    EXPECT_TRUE(url.isEncrypted);
    EXPECT_EQ(url.user, "gateway");
    EXPECT_EQ(url.endpoints.at(0).port, 7000);
    EXPECT_EQ(url.passwordFile, "/etc/velk/p");
    EXPECT_EQ(url.caFile, "/ca");
    EXPECT_EQ(url.certFile, "/c");
    EXPECT_EQ(url.keyFile, "/k");
}

TEST(NetworkUrlTest, AddressWithColonsStandsInBrackets) {
    EXPECT_EQ(NetworkUrl{"redis://[::1]/b"}.endpoints, (std::vector<Endpoint>{{"::1", 6379, ""}}));
    EXPECT_EQ(NetworkUrl{"redis://[fe80::1]:7000/b"}.endpoints,
              (std::vector<Endpoint>{{"fe80::1", 7000, ""}}));
    EXPECT_EQ((Endpoint{"::1", 7000, ""}.text()), "[::1]:7000");
}

TEST(NetworkUrlTest, SocketHasAPathAndTheSiteBehindIt) {
    const NetworkUrl url{"redis+unix://me@/run/redis/redis.sock/berlin"};
    EXPECT_EQ(url.endpoints, (std::vector<Endpoint>{{"", 0, "/run/redis/redis.sock"}}));
    EXPECT_EQ(url.user, "me");
    EXPECT_EQ(url.site, "berlin");
    EXPECT_EQ(url.endpoints.at(0).text(), "/run/redis/redis.sock");
}

TEST(NetworkUrlTest, SentinelsHaveAServiceAndTheirOwnPort) {
    const NetworkUrl url{"redis+sentinel://a,b:7,c/store/berlin"};
    EXPECT_EQ(url.kind, Kind::sentinel);
    EXPECT_EQ(url.endpoints, (std::vector<Endpoint>{{"a", 26379, ""}, {"b", 7, ""}, {"c", 26379, ""}}));
    EXPECT_EQ(url.service, "store");
    EXPECT_EQ(url.site, "berlin");
}

TEST(NetworkUrlTest, NodesOfAClusterStandBesideEachOther) {
    const NetworkUrl url{"rediss+cluster://a,[::1]:7/berlin"};
    EXPECT_EQ(url.kind, Kind::cluster);
    EXPECT_TRUE(url.isEncrypted);
    EXPECT_EQ(url.endpoints, (std::vector<Endpoint>{{"a", 6379, ""}, {"::1", 7, ""}}));
}

TEST(NetworkUrlTest, PasswordIsRefusedAndNotShown) {
    const auto refusal = refusalOf("redis://gateway:topsecret@host/berlin");
    EXPECT_THAT(refusal, HasSubstr("password-file"));
    EXPECT_THAT(refusal, HasSubstr("redis://gateway:***@host/berlin"));
    EXPECT_THAT(refusal, Not(HasSubstr("topsecret")));
    EXPECT_THAT(refusalOf("rediss://:topsecret@host/berlin"), Not(HasSubstr("topsecret")));
    EXPECT_THAT(refusalOf("redis://a:top@secret@host/berlin"), Not(HasSubstr("secret")));
    EXPECT_THAT(refusalOf("redis://a:top/secret@host/berlin"), Not(HasSubstr("secret")));
    EXPECT_THAT(refusalOf("redis:a:secret@host/berlin"), Not(HasSubstr("secret")));
    EXPECT_THAT(refusalOf("redis:/a:secret@host/berlin"), Not(HasSubstr("secret")));
}

TEST(NetworkUrlTest, PasswordInAnOptionIsRefusedAndNotShown) {
    EXPECT_THAT(refusalOf("redis://host/b?changes=256&password=secret&ca-file=/ca"),
                HasSubstr("\"redis://host/b?changes=256&password=***&ca-file=/ca\" names no store: "));
    EXPECT_THAT(refusalOf("redis://host/b?pass=secret"), Not(HasSubstr("secret")));
    EXPECT_THAT(refusalOf("redis://host/b?passphrase=secret"), Not(HasSubstr("secret")));
    EXPECT_THAT(refusalOf("redis://host/b?password-file=/etc/p&what=1"),
                HasSubstr("?password-file=/etc/p&what=1\""));
}

TEST(NetworkUrlTest, PasswordInAUrlOfAnotherSchemeIsNotShown) {
    for (const auto* text : {"Redis://a:secret@host/b", "http://host/b?password=secret", "a:secret@host/b"}) {
        try {
            const StoreUrl url{text};
            FAIL() << "taken";
        } catch (const std::invalid_argument& refusal) {
            EXPECT_THAT(refusal.what(), Not(HasSubstr("secret"))) << text;
            EXPECT_THAT(refusal.what(), HasSubstr("names no store: "));
        }
        try {
            storeSites(text);
            FAIL() << "taken";
        } catch (const std::invalid_argument& refusal) {
            EXPECT_THAT(refusal.what(), Not(HasSubstr("secret"))) << text;
        }
    }
}

TEST(NetworkUrlTest, WhatIsMissingIsNamedWithWhatWasExpected) {
    EXPECT_EQ(refusalOf("redis://host"), "\"redis://host\" names no store: the site is missing; expected "
                                         "redis://[USER@]HOST[:PORT]/SITE[?OPTION=VALUE&...]");
    EXPECT_THAT(refusalOf("redis://host/"), HasSubstr("the site is missing"));
    EXPECT_THAT(refusalOf("redis:///berlin"), HasSubstr("the host is missing"));
    EXPECT_THAT(refusalOf("redis://@host/berlin"), HasSubstr("the user is missing"));
    EXPECT_THAT(refusalOf("redis:host/berlin"), HasSubstr("it does not begin so"));
    EXPECT_THAT(refusalOf("redis+unix://berlin"), HasSubstr("redis+unix://[USER@]/PATH/OF/SOCKET/SITE"));
    EXPECT_THAT(refusalOf("redis+unix:///berlin"), HasSubstr("the path of the socket is missing"));
    EXPECT_THAT(refusalOf("redis+sentinel://a,b/berlin"), HasSubstr("the service is missing"));
    EXPECT_THAT(refusalOf("redis+cluster://a,/berlin"), HasSubstr("the host is missing"));
    EXPECT_THAT(refusalOf("redis+cluster://,a/berlin"), HasSubstr("the host is missing"));
    EXPECT_THAT(refusalOf("redis+sentinel://a//berlin"), HasSubstr("the service is missing"));
}

TEST(NetworkUrlTest, WhatIsTooMuchIsRefused) {
    EXPECT_THAT(refusalOf("redis://a,b/berlin"), HasSubstr("more than one server"));
    EXPECT_THAT(refusalOf("redis://a/b/c"), HasSubstr("too many parts"));
    EXPECT_THAT(refusalOf("redis+sentinel://a/service/b/c"), HasSubstr("too many parts"));
}

TEST(NetworkUrlTest, PortIsANumberFrom1To65535) {
    for (const auto* port : {"0", "65536", "x", "1x", "-1", " 1"}) {
        EXPECT_NE(refusalOf(std::string{"redis://host:"} + port + "/berlin"), "taken") << port;
    }
    EXPECT_EQ(NetworkUrl{"redis://host:65535/b"}.endpoints.at(0).port, 65535);
}

TEST(NetworkUrlTest, SiteCannotLeaveItsHashTag) {
    for (const std::string site : {"a}b", "a{b", "a:b", "a*", "a%2e", "\xC3\xA4", "a b", "a\nb"}) {
        EXPECT_NE(refusalOf("redis://host/" + site), "taken") << site;
    }
    EXPECT_EQ(refusalOf("redis://host/" + std::string(128, 'a')), "taken");
    EXPECT_THAT(refusalOf("redis://host/" + std::string(129, 'a')), HasSubstr("at most 128"));
}

TEST(NetworkUrlTest, OptionsThatAreNoneAreRefused) {
    EXPECT_THAT(refusalOf("redis://host/b?password=x"), HasSubstr("there is no option 'password'"));
    EXPECT_THAT(refusalOf("redis://host/b?password-file="), HasSubstr("has no value"));
    EXPECT_THAT(refusalOf("redis://host/b?ca-file=/ca"), HasSubstr("for encrypted connections (rediss)"));
    EXPECT_THAT(refusalOf("rediss://host/b?cert-file=/c"), HasSubstr("go together"));
}

TEST(NetworkUrlTest, SaysHowManyChangesAreKept) {
    EXPECT_FALSE(NetworkUrl{"redis://host/b"}.changes);
    EXPECT_EQ(NetworkUrl{"redis://host/b?changes=256"}.changes, 256);
    EXPECT_EQ(NetworkUrl{"redis://host/b?password-file=/p&changes=1048576"}.changes, 1'048'576);
    for (const auto* number : {"", "255", "1048577", "-1", "1e3", "many", "99999999999999999999"}) {
        EXPECT_THAT(refusalOf(std::string{"redis://host/b?changes="} + number),
                    HasSubstr("'changes' is a number from 256 to 1048576"));
    }
}

TEST(NetworkUrlTest, UrlOfAStoreTellsNetworkedOnesApart) {
    EXPECT_EQ(StoreUrl{"redis://host/berlin"}.network()->site, "berlin");
    EXPECT_EQ(StoreUrl{"redis://host/berlin"}.text(), "redis://host/berlin");
    EXPECT_FALSE(StoreUrl{"sqlite:/tmp/redis"}.network());
    EXPECT_THROW(StoreUrl{"redis://host"}, std::invalid_argument);
    EXPECT_THROW(StoreUrl{"rediss+unix:///s/b"}, std::invalid_argument);
}

} // namespace
} // namespace tessapi::network
