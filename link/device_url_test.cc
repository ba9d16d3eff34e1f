#include "link/device_url.h"

#include <gtest/gtest.h>

namespace {
struct UrlCase {
  const char* text;
  bool ok;
  UrlScheme scheme;
  const char* host;
  const char* port;
  const char* endpoint_or_reason;
};

TEST(DeviceUrl, TheTwoFormsWithNamesAddressesAndIpv6InBrackets) {
  const UrlCase cases[] = {
      {"socket://tnc.local:4000", true, UrlScheme::SOCKET, "tnc.local", "4000", "tnc.local:4000"},
      {"rfc2217://192.168.1.20:4001", true, UrlScheme::RFC2217, "192.168.1.20", "4001", "192.168.1.20:4001"},
      {"rfc2217://[::1]:4001", true, UrlScheme::RFC2217, "::1", "4001", "[::1]:4001"},
      {"socket://[fe80::1%eth0]:65535", true, UrlScheme::SOCKET, "fe80::1%eth0", "65535", "[fe80::1%eth0]:65535"},
      {"rfc2217://pi:4001?logging=debug", true, UrlScheme::RFC2217, "pi", "4001", "pi:4001"},
      {"socket://pi", false, UrlScheme::NONE, "", "", "the port number is missing"},
      {"socket://pi:", false, UrlScheme::NONE, "", "", "the port number is missing"},
      {"socket://:4000", false, UrlScheme::NONE, "", "", "the host is missing"},
      {"socket://pi:0", false, UrlScheme::NONE, "", "", "the port is not a number from 1 to 65535"},
      {"socket://pi:65536", false, UrlScheme::NONE, "", "", "the port is not a number from 1 to 65535"},
      {"socket://pi:40x0", false, UrlScheme::NONE, "", "", "the port is not a number from 1 to 65535"},
      {"socket://::1:4000", false, UrlScheme::NONE, "", "", "an IPv6 address is written [ADDRESS]:PORT"},
      {"socket://[::1:4000", false, UrlScheme::NONE, "", "", "an IPv6 address is written [ADDRESS]:PORT"},
      {"socket://[::1]x4001", false, UrlScheme::NONE, "", "", "an IPv6 address is written [ADDRESS]:PORT"},
      {"socket://[::1]", false, UrlScheme::NONE, "", "", "an IPv6 address is written [ADDRESS]:PORT"},
      {"socket://[]:4001", false, UrlScheme::NONE, "", "", "the host is missing"},
      {"telnet://pi:23", false, UrlScheme::NONE, "", "", "not socket://HOST:PORT or rfc2217://HOST:PORT"},
  };
  for (const UrlCase& c : cases) {
    SCOPED_TRACE(c.text);
    DeviceUrl url;
    std::string reason;
    EXPECT_TRUE(is_device_url(c.text));
    ASSERT_EQ(parse_device_url(c.text, url, reason), c.ok) << reason;
    EXPECT_EQ(url.scheme, c.scheme);
    EXPECT_EQ(url.host, c.host);
    EXPECT_EQ(url.port, c.port);
    EXPECT_EQ(c.ok ? url_endpoint(url) : reason, c.endpoint_or_reason);
  }
}

TEST(DeviceUrl, TtyPathsAreNoUrls) {
  for (const char* path : {"/dev/ttyUSB0", "/dev/serial/by-id/usb-FTDI:port0", "COM1", ""})
    EXPECT_FALSE(is_device_url(path)) << path;
}
}  // namespace
