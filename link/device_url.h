// A port reached over the network instead of a tty: socket://HOST:PORT for raw
// TCP, rfc2217://HOST:PORT for telnet with the COM-PORT-OPTION.
#pragma once
#include <string>
#include <string_view>

enum class UrlScheme { NONE, SOCKET, RFC2217 };

struct DeviceUrl {
  UrlScheme scheme = UrlScheme::NONE;
  std::string host;  // a name or an address, IPv6 without its brackets
  std::string port;  // decimal, 1-65535
};

// True when the device name is meant as a URL (anything with "://"): a tty path never is.
bool is_device_url(std::string_view device);
// True for a socket:// URL: raw TCP, no modem lines and no handshake to set.
bool is_raw_socket_url(std::string_view device);
// The URL's parts; false with reason in words when it is not one of the two forms.
bool parse_device_url(std::string_view device, DeviceUrl& url, std::string& reason);
// HOST:PORT as the operator reads it, IPv6 in brackets again.
std::string url_endpoint(const DeviceUrl& url);
