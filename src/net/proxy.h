#pragma once

// Which proxy a request goes through. The program's own proxy comes from the
// Internet options; the system's proxy comes from the environment variables
// that command-line tools share (http_proxy, https_proxy, no_proxy). Callers
// pass the options in (net sits below the settings store); the functions that
// take a TProxyEnvironment read nothing else, so any thread may call them.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "net/internet_options.h"

namespace vantrel {

// The proxy one request goes through: four texts for the HTTP client's
// ProxyHost, ProxyPort, ProxyUser and ProxyPass; all empty for a direct
// connection.
struct TProxyChoice {
  std::string Host;
  std::string Port;
  std::string User;
  std::string Pass;

  bool operator==(const TProxyChoice&) const = default;
};

// The system's proxy for one protocol. Host and Port are empty when there is
// none. Bypass is the no_proxy list with blanks turned into ",". User and
// Password come from the user information of the proxy URL
// ("http://user:pass@proxy:3128"), percent-decoded.
struct TxxProxySettings {
  std::string Host;
  std::string Port;
  std::string Bypass;
  std::string User;
  std::string Password;

  bool operator==(const TxxProxySettings&) const = default;
};

// The proxy variables of an environment. For each name the lower-case variable
// wins when it is set, even to an empty text (so "http_proxy=" switches off an
// inherited HTTP_PROXY); otherwise the upper-case one counts.
struct TProxyEnvironment {
  std::string HttpProxy;   // http_proxy / HTTP_PROXY
  std::string HttpsProxy;  // https_proxy / HTTPS_PROXY
  std::string NoProxy;     // no_proxy / NO_PROXY

  bool operator==(const TProxyEnvironment&) const = default;
};

// Reads one environment variable; nothing when it is unset.
using TEnvironmentReader = std::function<std::optional<std::string>(const std::string& name)>;

// The proxy variables as `read` gives them.
TProxyEnvironment ReadProxyEnvironment(const TEnvironmentReader& read);

// The proxy variables of this process (getenv).
TProxyEnvironment ProcessProxyEnvironment();

// The system's proxy for `protocol` ("http" when empty; letter case ignored):
// the variable of that protocol, written as a URL or as "host[:port]". Only a
// plain HTTP proxy is usable by the HTTP client, so a value with another
// scheme (socks5://, https://) gives no proxy. Without a port the scheme's
// default applies (80). A protocol other than http and https has no proxy.
TxxProxySettings GetSystemProxy(std::string_view protocol, const TProxyEnvironment& environment);
TxxProxySettings GetSystemProxy(std::string_view protocol);

// True when `host` is listed in `exceptions`: one of its ";"-separated entries,
// trimmed, is a beginning of the host (ASCII letter case ignored), so
// "192.168." lists every host of that network. Empty entries list nothing.
bool ListedInExceptions(std::string_view host, std::string_view exceptions);

// True when a request to `host` on `port` must not use the system's proxy by
// the no_proxy conventions of command-line tools: entries separated by "," or
// blanks; "*" alone matches every host; a name matches itself and every name
// below it ("example.com" and ".example.com" and "*.example.com" all match
// "www.example.com"), ignoring letter case; an IP address matches itself, an
// address range in CIDR form ("10.0.0.0/8", "fd00::/8") matches the addresses
// in it; an entry with a port ("host:8080", "[::1]:8080") matches that port
// only. IPv6 entries may be written with or without brackets.
bool BypassesSystemProxy(std::string_view host, std::string_view port, std::string_view bypass);

// The proxy for a request to `address`: a URL ("https://host:8443/page") or a
// host with an optional port and path, as the checks hand over an item's URL.
// With the program's proxy switched on (`ActiveStatus`): a host listed in
// `Exceptions` connects directly, every other host goes through `Address` and
// `Port` with `Username` and `Password` (an empty `Address` means direct).
// With it off: the system's proxy for the URL's scheme (http without one),
// unless no_proxy excludes the host.
TProxyChoice GetProxyForHost(std::string_view address, const TInternetOptions& options,
                             const TProxyEnvironment& environment);
// The same with this process's environment; callers pass their settings' options.
TProxyChoice GetProxyForHost(std::string_view address, const TInternetOptions& options);

}  // namespace vantrel
