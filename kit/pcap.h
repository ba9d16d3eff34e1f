// The pcap file format, as Wireshark and tshark read it: a file header, then
// a record per packet with its time. Bytes only; the file is someone else's.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Link type 202: AX.25 with a one-byte KISS header in front of each frame.
constexpr uint32_t PCAP_LINKTYPE_AX25_KISS = 202;

// The 24-byte header of a pcap file (version 2.4, microseconds, little-endian).
std::string pcap_file_header(uint32_t linktype);
// One packet's record: the time in microseconds since 1970, its length, its bytes.
std::string pcap_record(int64_t unix_us, std::string_view packet);
