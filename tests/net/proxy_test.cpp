#include "net/proxy.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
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

// ---- The program's own proxy and its exception list ----

struct TExceptionRow {
  const char* Exceptions;
  const char* Address;
  bool Direct;
};

TEST(ProxyExceptions, ListedHostConnectsDirectlyAndOthersUseTheProgramsProxy) {
  const std::vector<TExceptionRow> rows = {
      {"intranet;printer", "intranet", true},
      {"intranet;printer", "printer", true},
      {"intranet;printer", "intra", false},  // a shorter name is not listed
      {"intranet;printer", "www.example.com", false},
      // Entries are trimmed: the second entry of "a; b" is listed too.
      {"intranet; printer", "printer", true},
      {" intranet ;\tprinter ", "intranet", true},
      // "Addresses beginning with": an entry lists every host it begins.
      {"192.168.", "192.168.1.20", true},
      {"192.168.", "10.192.168.1", false},
      {"intranet", "intranet.corp.example", true},
      // Host names have no letter case.
      {"Intranet", "INTRANET", true},
      // Empty entries list nothing, so ";;" does not bypass everything.
      {";; ;", "www.example.com", false},
      {"", "intranet", false},
  };
  for (const TExceptionRow& row : rows) {
    const TProxyChoice choice = GetProxyForHost(row.Address, OwnProxy(row.Exceptions), {});
    EXPECT_EQ(choice, row.Direct ? kDirect : kOwnProxy)
        << "exceptions \"" << row.Exceptions << "\", address " << row.Address;
  }
}

TEST(ProxyExceptions, ItemUrlIsMatchedByItsHostNotByItsScheme) {
  // The checks hand over the item's whole URL.
  const TInternetOptions options = OwnProxy("intranet; printer");
  EXPECT_EQ(GetProxyForHost("http://intranet/status", options, {}), kDirect);
  EXPECT_EQ(GetProxyForHost("https://user:pw@printer:8443/", options, {}), kDirect);
  EXPECT_EQ(GetProxyForHost("http://www.example.com/intranet", options, {}), kOwnProxy);
}

TEST(ProxyExceptions, OwnProxyIgnoresTheSystemProxyAndNoProxy) {
  const TProxyEnvironment environment{"http://sys:8080", "http://sys:8443", "*"};
  EXPECT_EQ(GetProxyForHost("http://www.example.com/", OwnProxy(), environment), kOwnProxy);
  EXPECT_EQ(GetProxyForHost("https://www.example.com/", OwnProxy(), environment), kOwnProxy);
}

TEST(ProxyExceptions, OwnProxyPassesPortInDecimalAndCredentialsUnchanged) {
  TInternetOptions options = OwnProxy();
  options.Port = 0;
  options.Username = "";
  options.Password = "";
  EXPECT_EQ(GetProxyForHost("host", options, {}), (TProxyChoice{"proxy.lan", "0", "", ""}));
  options.Port = 65535;
  options.Username = "domain\\user";
  options.Password = "p:w@d";
  EXPECT_EQ(GetProxyForHost("host", options, {}),
            (TProxyChoice{"proxy.lan", "65535", "domain\\user", "p:w@d"}));
}

TEST(ProxyExceptions, SwitchedOnWithoutAddressMeansDirectNotAPortAlone) {
  TInternetOptions options = OwnProxy();
  options.Address = "";
  EXPECT_EQ(GetProxyForHost("www.example.com", options, {}), kDirect);
}

TEST(ProxyExceptions, ListedInExceptionsOnItsOwn) {
  EXPECT_TRUE(ListedInExceptions("printer", "intranet;printer"));
  EXPECT_FALSE(ListedInExceptions("", "intranet"));
  EXPECT_FALSE(ListedInExceptions("intranet", "   "));
}

// ---- The system's proxy from the environment ----

struct TSystemRow {
  const char* Value;
  TxxProxySettings Expected;
};

TEST(SystemProxy, ValueFormsGiveHostPortAndCredentials) {
  const std::vector<TSystemRow> rows = {
      {"proxy1:8080", {"proxy1", "8080", "", "", ""}},
      {"http://proxy1:8080", {"proxy1", "8080", "", "", ""}},
      {"http://proxy1:8080/", {"proxy1", "8080", "", "", ""}},
      {"HTTP://proxy1:8080/some/path", {"proxy1", "8080", "", "", ""}},
      {"  proxy1:8080\n", {"proxy1", "8080", "", "", ""}},
      // Without a port the HTTP default applies, never the host as port.
      {"proxy1", {"proxy1", "80", "", "", ""}},
      {"http://proxy1/", {"proxy1", "80", "", "", ""}},
      {"proxy1:", {"proxy1", "80", "", "", ""}},
      {"[::1]:3128", {"::1", "3128", "", "", ""}},
      {"http://[2001:db8::2]", {"2001:db8::2", "80", "", "", ""}},
      // Credentials are not part of the host.
      {"http://ann:s3cret@proxy1:8080", {"proxy1", "8080", "", "ann", "s3cret"}},
      {"http://ann@proxy1:8080", {"proxy1", "8080", "", "ann", ""}},
      {"http://dom%5Cann:p%40ss%3Aw@proxy1:8080", {"proxy1", "8080", "", "dom\\ann", "p@ss:w"}},
      {"http://ann:p@ss@proxy1:8080", {"proxy1", "8080", "", "ann", "p@ss"}},
      {"http://ann:100%@proxy1", {"proxy1", "80", "", "ann", "100%"}},
      // The HTTP client speaks plain HTTP to a proxy; other kinds are not used.
      {"socks5://proxy1:1080", {}},
      {"https://proxy1:443", {}},
      // Nothing usable.
      {"", {}},
      {"   ", {}},
      {"http://", {}},
      {"http://ann:pw@:8080", {}},
  };
  for (const TSystemRow& row : rows) {
    EXPECT_EQ(GetSystemProxy("http", TProxyEnvironment{row.Value, "", ""}), row.Expected)
        << "http_proxy=" << row.Value;
  }
}

TEST(SystemProxy, EachProtocolReadsItsOwnVariableWithoutFallingBack) {
  const TProxyEnvironment both{"plain:8080", "secure:8443", ""};
  EXPECT_EQ(GetSystemProxy("http", both).Host, "plain");
  EXPECT_EQ(GetSystemProxy("https", both).Host, "secure");
  EXPECT_EQ(GetSystemProxy("HTTPS", both).Host, "secure");
  EXPECT_EQ(GetSystemProxy("", both).Host, "plain");  // an empty protocol means http
  EXPECT_EQ(GetSystemProxy("ftp", both), TxxProxySettings{});
  // https without its own variable goes direct, as command-line tools do.
  EXPECT_EQ(GetSystemProxy("https", TProxyEnvironment{"plain:8080", "", ""}), TxxProxySettings{});
}

TEST(SystemProxy, BypassListTurnsBlanksIntoCommasAndIsEmptyWithoutAProxy) {
  EXPECT_EQ(GetSystemProxy("http", TProxyEnvironment{"p:1", "", "a.example b.example,c"}).Bypass,
            "a.example,b.example,c");
  EXPECT_EQ(GetSystemProxy("http", TProxyEnvironment{"", "", "a.example"}), TxxProxySettings{});
}

TEST(SystemProxy, LowerCaseVariableWinsEvenWhenEmpty) {
  std::map<std::string, std::string> variables = {
      {"HTTP_PROXY", "upper:1"}, {"http_proxy", "lower:2"},     {"HTTPS_PROXY", "upper:3"},
      {"https_proxy", ""},       {"NO_PROXY", "upper.example"},
  };
  const TEnvironmentReader read = [&](const std::string& name) -> std::optional<std::string> {
    const auto found = variables.find(name);
    if (found == variables.end())
      return std::nullopt;
    return found->second;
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
  EXPECT_EQ(GetSystemProxy("http"),
            (TxxProxySettings{"upper.example", "3128", "local.example", "", ""}));
  EXPECT_EQ(GetSystemProxy("https").Host, "lower.example");
  EXPECT_EQ(GetProxyForHost("http://www.example.com/", TInternetOptions{}),
            (TProxyChoice{"upper.example", "3128", "", ""}));
  EXPECT_EQ(GetProxyForHost("http://www.local.example/", TInternetOptions{}), kDirect);
}

// ---- GetProxyForHost without the program's proxy ----

TEST(SystemProxyForHost, SchemeOfTheUrlChoosesTheVariable) {
  const TProxyEnvironment environment{"http://ann:pw@plain:8080", "secure:8443", ""};
  const TInternetOptions off;
  EXPECT_EQ(GetProxyForHost("http://www.example.com/", off, environment),
            (TProxyChoice{"plain", "8080", "ann", "pw"}));
  EXPECT_EQ(GetProxyForHost("https://www.example.com/", off, environment),
            (TProxyChoice{"secure", "8443", "", ""}));
  // A host without a scheme (ping and service items) counts as http.
  EXPECT_EQ(GetProxyForHost("www.example.com", off, environment).Host, "plain");
}

TEST(SystemProxyForHost, NoProxyVariableOrNoValueMeansDirect) {
  EXPECT_EQ(GetProxyForHost("http://www.example.com/", TInternetOptions{}, {}), kDirect);
}

TEST(SystemProxyForHost, ExceptionsOfTheProgramsProxyDoNotApplyToTheSystemProxy) {
  TInternetOptions off;
  off.Exceptions = "www.example.com";
  EXPECT_EQ(GetProxyForHost("www.example.com", off, TProxyEnvironment{"p:1", "", ""}).Host, "p");
}

struct TNoProxyRow {
  const char* NoProxy;
  const char* Url;
  bool Direct;
};

TEST(SystemProxyForHost, NoProxyFollowsTheCommandLineConventions) {
  const std::vector<TNoProxyRow> rows = {
      {"*", "http://anything.example/", true},
      {"example.com", "http://example.com/", true},
      {"example.com", "http://www.example.com/", true},  // names below it
      {"example.com", "http://badexample.com/", false},  // not a mere text suffix
      {"example.com", "http://example.com.evil/", false},
      {".example.com", "http://www.example.com/", true},
      {".example.com", "http://example.com/", true},
      {"*.example.com", "http://www.example.com/", true},
      {"EXAMPLE.com", "http://WWW.Example.COM/", true},
      {"example.com.", "http://www.example.com/", true},
      {"example.com", "http://www.example.com./", true},
      {"localhost, .lan ,example.com", "http://printer.lan/", true},
      {"localhost .lan", "http://printer.lan/", true},
      {",,", "http://printer.lan/", false},
      {"intra", "http://intranet/", false},
      // Addresses match whole, never as name suffixes.
      {"10.0.0.1", "http://10.0.0.1/", true},
      {"0.0.1", "http://10.0.0.1/", false},
      {"::1", "http://[::1]:8080/", true},
      {"[::1]", "http://[0:0::1]/", true},
      {"10.0.0.0/8", "http://10.20.30.40/", true},
      {"10.0.0.0/8", "http://11.0.0.1/", false},
      {"192.168.1.128/25", "http://192.168.1.200/", true},
      {"192.168.1.128/25", "http://192.168.1.100/", false},
      {"fd00::/8", "http://[fd12::5]/", true},
      {"[fd00::]/8", "http://[fe80::5]/", false},
      {"10.0.0.0/8", "http://ten.example/", false},
      {"10.0.0.0/33", "http://10.0.0.1/", false},
      // A port in the entry limits it to that port; the URL's default counts.
      {"example.com:8080", "http://example.com:8080/", true},
      {"example.com:8080", "http://example.com/", false},
      {"example.com:80", "http://example.com/", true},
      {"example.com:443", "https://example.com/", true},
      {"[::1]:8080", "http://[::1]:8080/", true},
      {"[::1]:8080", "http://[::1]:9090/", false},
  };
  for (const TNoProxyRow& row : rows) {
    const TProxyEnvironment environment{"plain:8080", "secure:8443", row.NoProxy};
    const TProxyChoice choice = GetProxyForHost(row.Url, TInternetOptions{}, environment);
    EXPECT_EQ(choice.Host.empty(), row.Direct) << "no_proxy=" << row.NoProxy << ", " << row.Url;
  }
}

TEST(SystemProxyForHost, BypassesSystemProxyOnItsOwn) {
  EXPECT_TRUE(BypassesSystemProxy("[::1]", "80", "::1"));
  EXPECT_FALSE(BypassesSystemProxy("", "80", "*"));
  EXPECT_FALSE(BypassesSystemProxy("host", "80", ""));
}

}  // namespace
}  // namespace vantrel
