// Helpers for the screen output tests: runs on a screen of filler cells,
// expected screens as pictures, and a reader of the bus trace that checks the
// colour adapter's retrace wait cell by cell.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "host/headless/headless.h"
#include "pc/machine.h"
#include "pc/video.h"
#include "screen/direct.h"

namespace screen::testing {

// Every test screen starts as this cell everywhere, so that a stray write
// shows wherever it lands.
constexpr char FillCh = '.';
constexpr uint8_t FillAttr = 0x07;
constexpr uint16_t FillWord = static_cast<uint8_t>(FillCh) | (FillAttr << 8);

inline host::HeadlessOptions InMode(uint8_t mode) {
  host::HeadlessOptions options;
  options.initial_mode = mode;
  return options;
}

// Fills the screen through the stand-in, not through the module under test.
inline void FillScreen() {
  const uint16_t seg = pc::Current().video_segment();
  for (uint16_t i = 0; i < ScreenCells; ++i) pc::PokeW(seg, static_cast<uint16_t>(i * 2), FillWord);
}

// Runs `body` on a fresh machine, after the module's start-up, on a screen of
// filler cells, with the video counters at zero.
inline void RunOnFilledScreen(host::Headless& h, const std::function<void()>& body) {
  const host::RunResult r = h.Run([&] {
    DetectVideo();
    FillScreen();
    pc::Current().ResetCounters();
    body();
  });
  ASSERT_TRUE(r.returned) << "the routine did not return";
}

inline std::string Rep(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The glyphs of a UTF-8 row, one per cell.
inline std::vector<std::string> Glyphs(std::string_view utf8) {
  std::vector<std::string> cells;
  for (char c : utf8) {
    if ((static_cast<uint8_t>(c) & 0xC0) != 0x80 || cells.empty()) cells.emplace_back();
    cells.back() += c;
  }
  return cells;
}

// Rows of cells placed with their first cell at (left, top); a '.' in a row
// is a cell that keeps the filler.
struct Picture {
  int left = 1, top = 1;
  std::vector<std::string> rows;
};

// A screen as 25 text rows (UTF-8, as the headless host shows them) and 25
// attribute rows (two hex digits per cell).
struct ScreenRows {
  std::vector<std::string> text, attrs;
};

inline std::string HexRow(const std::vector<uint8_t>& attrs) {
  std::string out;
  char pair[3];
  for (uint8_t a : attrs) {
    std::snprintf(pair, sizeof pair, "%02X", a);
    out += pair;
  }
  return out;
}

// The screen that drawing `picture` in `attr` on the filler gives.
inline ScreenRows Expect(const Picture& picture, uint8_t attr) {
  std::vector<std::vector<std::string>> text(25, std::vector<std::string>(80, "."));
  std::vector<std::vector<uint8_t>> attrs(25, std::vector<uint8_t>(80, FillAttr));
  for (size_t r = 0; r < picture.rows.size(); ++r) {
    const std::vector<std::string> cells = Glyphs(picture.rows[r]);
    for (size_t c = 0; c < cells.size(); ++c) {
      const size_t x = picture.left - 1 + c, y = picture.top - 1 + r;
      if (x >= 80 || y >= 25) {
        ADD_FAILURE() << "picture cell (" << x + 1 << ", " << y + 1 << ") is off the screen";
        continue;
      }
      if (cells[c] == ".") continue;
      text[y][x] = cells[c];
      attrs[y][x] = attr;
    }
  }
  ScreenRows out;
  for (int y = 0; y < 25; ++y) {
    std::string row;
    for (const std::string& g : text[y]) row += g;
    out.text.push_back(row);
    out.attrs.push_back(HexRow(attrs[y]));
  }
  return out;
}

inline ScreenRows Shown(const host::Headless& h) {
  ScreenRows out;
  for (int y = 1; y <= 25; ++y) {
    out.text.push_back(h.Row(y));
    std::vector<uint8_t> attrs;
    for (int x = 1; x <= 80; ++x) attrs.push_back(h.Attr(x, y));
    out.attrs.push_back(HexRow(attrs));
  }
  return out;
}

// One drawing and the picture it must leave on the filler.
struct DrawCase {
  std::string name;
  std::function<void()> draw;
  uint8_t attr;  // the attribute of every cell drawn
  Picture expect;
  friend std::ostream& operator<<(std::ostream& os, const DrawCase& c) { return os << c.name; }
};

inline void CheckDrawing(const DrawCase& c, uint8_t mode = 3) {
  host::Headless h(InMode(mode));
  RunOnFilledScreen(h, c.draw);
  const ScreenRows want = Expect(c.expect, c.attr);
  const ScreenRows got = Shown(h);
  EXPECT_EQ(got.text, want.text) << h.Picture();
  EXPECT_EQ(got.attrs, want.attrs) << h.Picture();
}

// Reads a bus trace as cells moved with the retrace wait, each one:
//   port reads while bit 0 is 1, ended by a read with bit 0 clear;
//   interrupts off;
//   port reads until (status AND `ready_mask`) != 0;
//   exactly one video memory access of `kind`;
//   interrupts on.
// Appends each cell's memory access to `accesses`.
inline ::testing::AssertionResult FollowsRetraceWait(const std::vector<pc::BusEvent>& trace,
                                                     pc::BusEvent::Kind kind, uint8_t ready_mask,
                                                     std::vector<pc::BusEvent>& accesses) {
  size_t i = 0;
  auto fail = [&](const char* what) {
    return ::testing::AssertionFailure()
           << "cell " << accesses.size() << ", bus event " << i << ": " << what;
  };
  auto status_read = [&] {
    return i < trace.size() && trace[i].kind == pc::BusEvent::PortRead &&
           trace[i].offset == pc::CgaStatusPort;
  };
  while (i < trace.size()) {
    for (;;) {
      if (!status_read()) return fail("expected a status read before interrupts go off");
      if ((trace[i++].value & 0x01) == 0) break;
    }
    if (i >= trace.size() || trace[i].kind != pc::BusEvent::InterruptsOff)
      return fail("expected interrupts off once the display is active");
    ++i;
    for (;;) {
      if (!status_read()) return fail("expected status reads until the retrace");
      if ((trace[i++].value & ready_mask) != 0) break;
    }
    if (i >= trace.size() || trace[i].kind != kind)
      return fail("expected the one video memory access of the cell");
    accesses.push_back(trace[i++]);
    if (i >= trace.size() || trace[i].kind != pc::BusEvent::InterruptsOn)
      return fail("expected interrupts on right after the access");
    ++i;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace screen::testing
