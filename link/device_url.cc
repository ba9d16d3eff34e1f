#include "link/device_url.h"

#include <string>

namespace {
struct SchemeName {
  std::string_view prefix;
  UrlScheme scheme;
};
constexpr SchemeName SCHEMES[] = {{"socket://", UrlScheme::SOCKET}, {"rfc2217://", UrlScheme::RFC2217}};

bool valid_port(std::string_view text) {
  if (text.empty() || text.size() > 5) return false;
  long n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  return n >= 1 && n <= 65535;
}
}  // namespace

bool is_device_url(std::string_view device) { return device.find("://") != std::string_view::npos; }

bool is_raw_socket_url(std::string_view device) { return device.starts_with("socket://"); }

bool parse_device_url(std::string_view device, DeviceUrl& url, std::string& reason) {
  url = {};
  std::string_view rest;
  for (const SchemeName& s : SCHEMES) {
    if (device.starts_with(s.prefix)) {
      url.scheme = s.scheme;
      rest = device.substr(s.prefix.size());
    }
  }
  if (url.scheme == UrlScheme::NONE) {
    reason = "not socket://HOST:PORT or rfc2217://HOST:PORT";
    return false;
  }
  // pyserial's URLs may carry ?options; a trailing slash is harmless.
  rest = rest.substr(0, rest.find_first_of("?/"));
  std::string_view host, port;
  if (rest.starts_with('[')) {
    size_t close = rest.find(']');
    if (close == std::string_view::npos || close + 1 >= rest.size() || rest[close + 1] != ':') {
      reason = "an IPv6 address is written [ADDRESS]:PORT";
      url.scheme = UrlScheme::NONE;
      return false;
    }
    host = rest.substr(1, close - 1);
    port = rest.substr(close + 2);
  } else {
    size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos || rest.find(':') != colon) {
      reason = colon == std::string_view::npos ? "the port number is missing" : "an IPv6 address is written [ADDRESS]:PORT";
      url.scheme = UrlScheme::NONE;
      return false;
    }
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
  }
  if (host.empty()) {
    reason = "the host is missing";
  } else if (!valid_port(port)) {
    reason = port.empty() ? "the port number is missing" : "the port is not a number from 1 to 65535";
  } else {
    url.host = host;
    url.port = port;
    return true;
  }
  url.scheme = UrlScheme::NONE;
  return false;
}

std::string url_endpoint(const DeviceUrl& url) {
  if (url.host.find(':') != std::string::npos) return "[" + url.host + "]:" + url.port;
  return url.host + ":" + url.port;
}
