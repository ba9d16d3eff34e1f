// ALT-U: a file sent with YAPP over the link of our own TNC: its name asked
// for, then the exchange's pop-up until it ends.
#pragma once
#include "session/key_table.h"

class LayoutWindows;
class Notices;
class Prompts;
class YappView;
struct Platform;
struct Port;

class YappUploadKey final : public KeyCommand {
 public:
  YappUploadKey(Platform& platform, Port& port, Prompts& prompts, LayoutWindows& windows, Notices& notices,
                YappView& view)
      : platform(platform), port(port), prompts(prompts), windows(windows), notices(notices), view(view) {}
  void run(int scan) override;

 private:
  Platform& platform;
  Port& port;
  Prompts& prompts;
  LayoutWindows& windows;
  Notices& notices;
  YappView& view;
};
