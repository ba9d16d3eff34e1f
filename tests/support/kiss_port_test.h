// A KISS TNC on a fake device with our own TNC in front of it, and the
// frames it puts on the air decoded, for the tests of the port and its TNC side.
#pragma once
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "link/own_tnc.h"
#include "tests/support/program_test.h"
#include "tnc/ax25_frame.h"
#include "tnc/kiss.h"

// A KISS TNC on the fake device, our station in front of it as N0AAA.
struct KissPortTest : ProgramTest {
  FakeSerialDevice* d = nullptr;
  size_t frames_seen = 0;
  size_t fed = 0;  // of the device's sent bytes
  tnc::KissDecoder decoder;
  std::vector<tnc::Ax25Frame> frames;

  void SetUp() override {
    ProgramTest::SetUp();
    program.window_mode = false;
    port.device_factory = PortTest::make_fake;
    settings.TNC = TncMode::KISS;
    snprintf(settings.MYCALL, sizeof settings.MYCALL, "N0AAA");
    std::string error;
    ASSERT_EQ(comm.open_comm_port(1, 9600, error), 0);
    d = PortTest::device;
  }
  void TearDown() override {
    ProgramTest::TearDown();
    PortTest::device = nullptr;
  }
  OwnTnc& own() { return dynamic_cast<OwnTnc&>(*port.tnc); }
  static tnc::Ax25Address call(const char* text) {
    tnc::Ax25Address a;
    std::string reason;
    EXPECT_TRUE(tnc::ax25_parse_address(text, &a, &reason));
    return a;
  }
  // The next frame the station puts on the device; fails after a few seconds.
  tnc::Ax25Frame next_frame() {
    for (int i = 0; i < 3000 && frames.size() <= frames_seen; ++i) {
      std::string sent = d->sent();
      decoder.feed(std::string_view(sent).substr(fed));
      fed = sent.size();
      for (tnc::KissFrame k; decoder.take(&k);) {
        tnc::Ax25Frame f;
        std::string reason;
        if (tnc::ax25_decode(k.payload, false, &f, &reason)) frames.push_back(f);
      }
      if (frames.size() <= frames_seen) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (take_text_meanwhile) receive_bytes_into(text);
    }
    if (frames.size() <= frames_seen) {
      ADD_FAILURE() << "no frame sent";
      return {};
    }
    return frames[frames_seen++];
  }
  // A response from N0BBB.
  void answer(tnc::Ax25Type type, int nr = 0, bool final = true) {
    tnc::Ax25Frame f;
    f.destination = call("N0AAA");
    f.source = call("N0BBB");
    f.source.flag = true;  // a response
    f.type = type;
    f.nr = nr;
    f.poll_final = final;
    d->deliver(tnc::kiss_data_frame(0, tnc::ax25_encode(f)));
  }
  void receive_bytes_into(std::string& out) {
    uint8_t buf[512];
    while (size_t n = comm.receive_bytes(buf, sizeof buf)) out.append(reinterpret_cast<char*>(buf), n);
  }
  // Received text until it holds `want`; fails after a few seconds.
  bool text_holds(std::string_view want) {
    for (int i = 0; i < 3000; ++i) {
      receive_bytes_into(text);
      if (text.find(want) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "no \"" << want << "\" in: " << text;
    return false;
  }
  void connect() {
    ASSERT_TRUE(comm.send_line("C N0BBB"));
    tnc::Ax25Frame sabm = next_frame();
    ASSERT_EQ(sabm.type, tnc::Ax25Type::SABM);
    EXPECT_EQ(sabm.destination.text(), "N0BBB");
    EXPECT_EQ(sabm.source.text(), "N0AAA");
    answer(tnc::Ax25Type::UA);
    ASSERT_TRUE(text_holds("*** CONNECTED to N0BBB"));
  }
  // An I frame from N0BBB, a command.
  void peer_i(int ns, int nr, std::string_view info, bool poll = false) {
    tnc::Ax25Frame f;
    f.destination = call("N0AAA");
    f.source = call("N0BBB");
    f.destination.flag = true;  // a command
    f.type = tnc::Ax25Type::I;
    f.ns = ns;
    f.nr = nr;
    f.poll_final = poll;
    f.info = std::string(info);
    d->deliver(tnc::kiss_data_frame(0, tnc::ax25_encode(f)));
  }
  std::string text;
  // Whether next_frame takes the received text too, as the main loop would.
  bool take_text_meanwhile = true;
};
