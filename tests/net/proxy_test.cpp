#include "net/proxy.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/test_env.h"

namespace vantrel {
namespace {

TInternetOptions OwnProxy(std::string exceptions = "") {
  TInternetOptions options;
  options.ActiveStatus = true;
  options.Address = "proxy.lan";
  options.Port = 3128;
  options.Username = "ann";
  options.Password = "s3cret";
  options.Exceptions = std::move(exceptions);
  return options;
}

const TProxyChoice kOwnProxy{"proxy.lan", "3128", "ann", "s3cret"};
const TProxyChoice kDirect{};

struct TExceptionRow {
  const char* Exceptions;
  const char* Address;
  bool Direct;
};

TEST(ProxyExceptions, ListedHostConnectsDirectlyAndOthersUseTheProgramsProxy) {
  const std::vector<TExceptionRow> rows = {
      {"intranet;printer", "printer", true},
      {"intranet;printer", "intra", false},  // a shorter name is not listed
      {" intranet ;\tprinter ", "printer", true},
      // "Addresses beginning with": an entry lists every host it begins.
      {"192.168.", "192.168.1.20", true},
      {"192.168.", "10.192.168.1", false},
      {"Intranet", "INTRANET", true},
      // Empty entries list nothing, so ";;" does not bypass everything.
      {";; ;", "www.example.com", false},
      // An item's URL is matched by its host, not by its scheme or path.
      {"intranet", "http://intranet/status", true},
      {"printer", "https://user:pw@printer:8443/", true},
      {"intranet", "http://www.example.com/intranet", false},
  };
  for (const TExceptionRow& row : rows) {
    const TProxyChoice choice = GetProxyForHost(row.Address, OwnProxy(row.Exceptions), {});
    EXPECT_EQ(choice, row.Direct ? kDirect : kOwnProxy)
        << "exceptions \"" << row.Exceptions << "\", address " << row.Address;
  }
}

TEST(ProxyExceptions, OwnProxyIgnoresTheSystemProxyAndWithoutAddressMeansDirect) {
  const TProxyEnvironment environment{"http://sys:8080", "http://sys:8443", "*"};
  EXPECT_EQ(GetProxyForHost("http://www.example.com/", OwnProxy(), environment), kOwnProxy);
  EXPECT_EQ(GetProxyForHost("https://www.example.com/", OwnProxy(), environment), kOwnProxy);
  TInternetOptions options = OwnProxy();
  options.Address = "";
  EXPECT_EQ(GetProxyForHost("www.example.com", options, {}), kDirect);
}

TEST(SystemProxy, ValueFormsGiveHostPortAndCredentials) {
  const std::vector<std::pair<const char*, TxxProxySettings>> rows = {
      {"proxy1:8080", {"proxy1", "8080", "", "", ""}},
      {"HTTP://proxy1:8080/some/path", {"proxy1", "8080", "", "", ""}},
      {"  proxy1:8080\n", {"proxy1", "8080", "", "", ""}},
      // Without a port the HTTP default applies, never the host as port.
      {"proxy1", {"proxy1", "80", "", "", ""}},
      {"proxy1:", {"proxy1", "80", "", "", ""}},
      {"[::1]:3128", {"::1", "3128", "", "", ""}},
      {"http://[2001:db8::2]", {"2001:db8::2", "80", "", "", ""}},
      {"http://ann@proxy1:8080", {"proxy1", "8080", "", "ann", ""}},
      {"http://dom%5Cann:p%40ss%3Aw@proxy1:8080", {"proxy1", "8080", "", "dom\\ann", "p@ss:w"}},
      {"http://ann:p@ss@proxy1:8080", {"proxy1", "8080", "", "ann", "p@ss"}},
      {"http://ann:100%@proxy1", {"proxy1", "80", "", "ann", "100%"}},
      // The HTTP client speaks plain HTTP to a proxy; other kinds are not used.
      {"socks5://proxy1:1080", {}},
      {"https://proxy1:443", {}},
      {"   ", {}},
      {"http://", {}},
      {"http://ann:pw@:8080", {}},
  };
  for (const auto& [value, expected] : rows)
    EXPECT_EQ(GetSystemProxy("http", TProxyEnvironment{value, "", ""}), expected) << value;
}

TEST(SystemProxy, EachProtocolReadsItsOwnVariableWithoutFallingBack) {
  const TProxyEnvironment both{"plain:8080", "secure:8443", "a.example b.example,c"};
  EXPECT_EQ(GetSystemProxy("http", both).Host, "plain");
  EXPECT_EQ(GetSystemProxy("HTTPS", both).Host, "secure");
  EXPECT_EQ(GetSystemProxy("", both).Host, "plain");  // an empty protocol means http
  EXPECT_EQ(GetSystemProxy("ftp", both), TxxProxySettings{});
  // https without its own variable goes direct, as command-line tools do.
  EXPECT_EQ(GetSystemProxy("https", TProxyEnvironment{"plain:8080", "", ""}), TxxProxySettings{});
  // The bypass list turns blanks into commas, and is empty without a proxy.
  EXPECT_EQ(GetSystemProxy("http", both).Bypass, "a.example,b.example,c");
  EXPECT_EQ(GetSystemProxy("http", TProxyEnvironment{"", "", "a.example"}), TxxProxySettings{});
}

TEST(SystemProxy, LowerCaseVariableWinsEvenWhenEmpty) {
  std::map<std::string, std::string> variables = {
      {"HTTP_PROXY", "upper:1"}, {"http_proxy", "lower:2"},     {"HTTPS_PROXY", "upper:3"},
      {"https_proxy", ""},       {"NO_PROXY", "upper.example"},
  };
  const TEnvironmentReader read = [&](const std::string& name) -> std::optional<std::string> {
    const auto found = variables.find(name);
    return found == variables.end() ? std::nullopt : std::optional(found->second);
  };
  EXPECT_EQ(ReadProxyEnvironment(read), (TProxyEnvironment{"lower:2", "", "upper.example"}));
}

TEST(SystemProxy, ProcessEnvironmentIsReadInEitherCase) {
  const test::TEnvGuard httpLower("http_proxy", std::nullopt);
  const test::TEnvGuard httpUpper("HTTP_PROXY", "upper.example:3128");
  const test::TEnvGuard httpsLower("https_proxy", "lower.example:8443");
  const test::TEnvGuard httpsUpper("HTTPS_PROXY", "ignored.example:1");
  const test::TEnvGuard noLower("no_proxy", std::nullopt);
  const test::TEnvGuard noUpper("NO_PROXY", "local.example");
  EXPECT_EQ(GetSystemProxy("https").Host, "lower.example");
  EXPECT_EQ(GetProxyForHost("http://www.example.com/", TInternetOptions{}),
            (TProxyChoice{"upper.example", "3128", "", ""}));
  EXPECT_EQ(GetProxyForHost("http://www.local.example/", TInternetOptions{}), kDirect);
}

TEST(SystemProxyForHost, SchemeOfTheUrlChoosesTheVariableAndOwnExceptionsDoNotApply) {
  const TProxyEnvironment environment{"http://ann:pw@plain:8080", "secure:8443", ""};
  TInternetOptions off;
  off.Exceptions = "www.example.com";
  EXPECT_EQ(GetProxyForHost("http://www.example.com/", off, environment),
            (TProxyChoice{"plain", "8080", "ann", "pw"}));
  EXPECT_EQ(GetProxyForHost("https://www.example.com/", off, environment),
            (TProxyChoice{"secure", "8443", "", ""}));
  // A host without a scheme (ping and service items) counts as http.
  EXPECT_EQ(GetProxyForHost("www.example.com", off, environment).Host, "plain");
  EXPECT_EQ(GetProxyForHost("http://www.example.com/", off, {}), kDirect);
}

TEST(SystemProxyForHost, NoProxyFollowsTheCommandLineConventions) {
  // no_proxy, the URL, and whether it goes direct.
  const std::vector<std::tuple<const char*, const char*, bool>> rows = {
      {"*", "http://anything.example/", true},
      {"example.com", "http://www.example.com/", true},  // names below it
      {"example.com", "http://badexample.com/", false},  // not a mere text suffix
      {"example.com", "http://example.com.evil/", false},
      {".example.com", "http://example.com/", true},
      {"*.example.com", "http://www.example.com/", true},
      {"EXAMPLE.com.", "http://WWW.Example.COM/", true},
      {"example.com", "http://www.example.com./", true},
      {"localhost, .lan ,example.com", "http://printer.lan/", true},
      {"localhost .lan", "http://printer.lan/", true},
      {",,", "http://printer.lan/", false},
      // Addresses match whole, never as name suffixes.
      {"0.0.1", "http://10.0.0.1/", false},
      {"[::1]", "http://[0:0::1]/", true},
      {"192.168.1.128/25", "http://192.168.1.200/", true},
      {"192.168.1.128/25", "http://192.168.1.100/", false},
      {"fd00::/8", "http://[fd12::5]/", true},
      {"[fd00::]/8", "http://[fe80::5]/", false},
      {"10.0.0.0/8", "http://ten.example/", false},
      {"10.0.0.0/33", "http://10.0.0.1/", false},
      // A port in the entry limits it to that port; the URL's default counts.
      {"example.com:8080", "http://example.com/", false},
      {"example.com:443", "https://example.com/", true},
      {"[::1]:8080", "http://[::1]:8080/", true},
      {"[::1]:8080", "http://[::1]:9090/", false},
  };
  for (const auto& [noProxy, url, direct] : rows) {
    const TProxyEnvironment environment{"plain:8080", "secure:8443", noProxy};
    const TProxyChoice choice = GetProxyForHost(url, TInternetOptions{}, environment);
    EXPECT_EQ(choice.Host.empty(), direct) << "no_proxy=" << noProxy << ", " << url;
  }
}

}  // namespace
}  // namespace vantrel
