#include "tnc/streams.h"

#include <gtest/gtest.h>

namespace tnc {
namespace {

struct Fixture {
  Fixture() {
    std::string reason;
    ax25_parse_address("N0AAA", &settings.mycall, &reason);
  }
  LinkEvent data(std::string_view text) {
    LinkEvent e;
    e.kind = LinkEvent::Kind::Data;
    e.data = std::string(text);
    return e;
  }
  StationSettings settings;
  StationOutput output;
  Daytime clock;
  Streams streams{settings, output, clock};
};

TEST(Streams, APeersLineEndsEachEndALine) {
  struct Case {
    std::vector<std::string_view> pieces;
    std::string_view shown;
  } cases[] = {
      {{"one\r"}, "one\r\n"},
      {{"one\r\ntwo\r\n"}, "one\r\ntwo\r\n"},
      {{"one\r", "\ntwo\r"}, "one\r\ntwo\r\n"},  // CR LF split between frames
      {{"one\ntwo\n"}, "one\r\ntwo\r\n"},        // bare LF as CR
      {{"a\n\nb\r"}, "a\r\n\r\nb\r\n"},          // an empty line kept
      {{"a\r\rb\r"}, "a\r\n\r\nb\r\n"},
  };
  for (const Case& c : cases) {
    Fixture f;
    for (std::string_view p : c.pieces) f.streams.report(1, f.data(p), 0);
    std::vector<WindowText> out = f.output.take();
    std::string shown;
    for (const WindowText& t : out) {
      EXPECT_EQ(t.kind, TextKind::Data);
      shown += t.text;
    }
    EXPECT_EQ(shown, c.shown) << c.pieces[0];
  }
}

TEST(Streams, LinkMessagesGoToTheStreamsWindowAndTheCommandWindowOnceWindowsAreOpen) {
  Fixture f;
  LinkEvent up;
  up.kind = LinkEvent::Kind::Connected;
  std::string reason;
  ax25_parse_address("N0BBB", &up.peer, &reason);
  up.incoming = true;
  f.streams.report(3, up, 0);
  EXPECT_EQ(f.output.take_text(), "\a*** CONNECTED to N0BBB\r\n");  // one screen: once
  f.settings.windowed = true;
  f.streams.report(3, up, 0);
  f.streams.report(3, f.data("hi\r"), 0);
  std::vector<WindowText> out = f.output.take();
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].window, 3);
  EXPECT_EQ(out[0].kind, TextKind::Link);
  EXPECT_EQ(out[1].window, 0);
  EXPECT_EQ(out[1].text, "\a*** CONNECTED to N0BBB\r\n");
  EXPECT_EQ(out[2].window, 3);  // the station's text in its window alone
  EXPECT_EQ(out[2].text, "hi\r\n");
}

}  // namespace
}  // namespace tnc
