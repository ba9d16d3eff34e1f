// The window operations of the kit over WindowModel, with the stacking order
// and the choice of the window whose cursor the terminal shows. The screens
// derive from it and only present the result.
#pragma once
#include <optional>
#include <vector>

#include "kit/screen.h"
#include "kit/window_model.h"

class ModelScreen : public Screen {
 public:
  static constexpr int MAX_WINDOWS = 64;

  WindowId define(Rect r, Frame frame, Attr attr, Attr frame_attr = DEFAULT_FRAME_ATTR,
                  std::string_view title = {}) override;
  void open(WindowId w) override;
  void to_front(WindowId w) override;
  void close(WindowId w) override;
  void set_attr(WindowId w, Attr attr) override;
  void set_charset(WindowId w, Charset charset) override;
  Attr attr(WindowId w) const override;

  int cols(WindowId w) const override;
  int rows(WindowId w) const override;
  Rect inside(WindowId w) const override;
  void clear(WindowId w) override;
  void clear_eol(WindowId w) override;
  void put_at(WindowId w, int col, int row, std::string_view bytes) override;
  void put_centered(WindowId w, int row, std::string_view bytes) override;
  void put(WindowId w, std::string_view bytes) override;
  void goto_xy(WindowId w, int col, int row) override;
  int cursor_col(WindowId w) const override;
  int cursor_row(WindowId w) const override;
  void cursor_left(WindowId w, int n) override;
  void cursor_up(WindowId w) override;
  void cursor_down(WindowId w) override;

  void set_cursor_shape(CursorShape shape) override;
  bool place(WindowId w, Rect r) override;

  bool is_open(WindowId w) const;
  // The open window most recently written at its cursor or moved; NO_WINDOW
  // when there is none.
  WindowId cursor_window() const override;

 protected:
  const WindowModel* model(WindowId w) const;
  WindowModel* model(WindowId w);
  const std::vector<WindowId>& stack() const { return stack_; }  // open, bottom first
  CursorShape shape() const { return shape_; }

  // Presentation hooks, called after the stacking has changed.
  virtual void shown_on_top(WindowId) {}
  virtual void closing(WindowId) {}  // before the model is forgotten
  virtual void placed(WindowId) {}   // after the model has moved

  bool changed_ = true;  // something visible changed since the last flush

 private:
  void took_cursor(WindowId w);

  std::vector<std::optional<WindowModel>> windows_ = std::vector<std::optional<WindowModel>>(MAX_WINDOWS);
  std::vector<WindowId> stack_;
  std::vector<WindowId> recent_;  // by cursor activity, most recent last
  CursorShape shape_ = CursorShape::UNDERLINE;
};
