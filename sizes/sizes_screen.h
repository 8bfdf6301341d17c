// The sizes screen ('s' in the browser, which opens it): the buckets directly inside one bucket (or the
// top-level buckets), largest first, each with its size on disk, its share of the parent as
// a percentage and a bar, and its pairs at every depth; a last row for the parent's own
// tree and pairs. At the top level the file's free pages have a row of their own below the
// list, always in view. Sizes come from the session's cache (model/sizes.h), worked out a slice
// at a time while keys keep working, with progress on the message row; Esc stops the work.
//
//   j k ↓ ↑ PgDn PgUp ctrl+f ctrl+b g G Home End  move
//   Enter l →  into the bucket under the cursor     h ←  up to the parent
//   n  sort by name        s  sort by size          q Esc  back to the browser
//
// Leaving puts the browser's cursor on the bucket last selected here.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/session.h"
#include "shell/screen.h"

inline constexpr const char* sizesOwnRow = "(own pages and pairs)";
// The free row's name: the free pages' count, then this.
inline constexpr const char* sizesFreeHint = " free pages; vorp compact gives them back)";

class SizesScreen : public Screen {
 public:
  // Called on leaving with the path the browser's cursor goes to (empty: stays).
  using Leave = std::function<void(const Path&)>;
  enum class Order { size, name };

  SizesScreen(term::Terminal& t, Session& session, Leave leave);

  // Shows the buckets inside location (empty: the top level), the cursor on the child
  // named selected when there is one, else on the first row, the list's top in view. While
  // the sizes arrive and the rows sort again, the cursor stays on the child chosen (by
  // selected or by a key), else on the first row.
  void open(Path location, const std::optional<std::string>& selected = std::nullopt);

  // Draws the rows as last sorted; performLayout, before it, sorts them again when the
  // sizes or the order have changed and keeps the cursor's row in view.
  void drawScreen(Style style) override;
  ScreenIndex handleKeyEvent(const term::Event& event) override;
  void performLayout() override;
  // The sizes still to work out, as settling work: Esc stays the screen's.
  std::unique_ptr<Job> takeJob() override;
  bool hasPendingWork();
  void doPendingWork(std::chrono::steady_clock::time_point deadline);
  void doPendingWork() {
    doPendingWork(std::chrono::steady_clock::now() + std::chrono::milliseconds(20));
  }

  // --- state
  const Path& location() const { return location_; }
  Order order() const { return order_; }
  // The name of the child under the cursor; none on the own row (or with no rows).
  std::optional<std::string> selected() const;
  // Esc stopped the work of this listing.
  bool stopped() const { return stopped_; }
  // The rows' texts as drawn for a width, in the order of the last sort (the tests' view of
  // a row).
  std::string rowText(size_t i, int width) const;
  // The free row as drawn for a width; empty below the top level.
  std::string freeRowText(int width) const;
  size_t rowCount() const { return rows_.size(); }

 private:
  // The listing shown (none before the first slice).
  const SizeListing* shown() const;
  // Sorts the rows again when the listing or the order has changed since the last sort;
  // the cursor stays on its row's child.
  void sortRows();
  void moveTo(ptrdiff_t row);
  void descend();
  void goUp();
  ScreenIndex leave();
  int listRows() const;  // rows of the list on screen
  std::string message() const;

  term::Terminal& term_;
  Session& session_;
  Leave leave_;
  Path location_;
  Order order_ = Order::size;
  bool stopped_ = false;
  // Sorted rows: indexes into the listing's children, the own row as children.size().
  std::vector<size_t> rows_;
  size_t sortedMeasured_ = SIZE_MAX;  // the listing's progress at the last sort
  Order sortedOrder_ = Order::size;
  const SizeListing* sortedListing_ = nullptr;
  std::optional<std::string> cursorName_;  // the child chosen; none: the first row
  bool cursorOwn_ = false;                 // the cursor is on the own row
  size_t cursor_ = 0;
  size_t top_ = 0;  // first row shown
};
