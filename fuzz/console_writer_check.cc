/*
 * Interprets the input as a series of text console calls and holds video memory and the cursor
 * against a small model of the window. CheckConsoleWriter picks a headless machine and calls Run
 * inside it; Run draws selectors and operands from one Operands reader until the input is spent.
 * After an operation the shown page is compared with a copy taken just before it, and the cursor
 * with the model. Changes elsewhere in the two video segments are looked for once, at the end,
 * against copies kept since the start. The first failure ends the run and is returned as text.
 */
#include "console_writer_check.h"

#include <array>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "host/headless/headless.h"
#include "pc/crt.h"
#include "pc/machine.h"
#include "pc/video.h"

namespace fuzz {
namespace {

namespace crt = pc::crt;

constexpr size_t PageBytes = pc::ScreenCols * pc::ScreenRows * 2;

// Operands taken from the input; 0 once it is used up.
class Operands {
 public:
  Operands(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  // at_ stops at size_, so an operation cut off by the end of the input still runs, with zeros for
  // the rest: a final byte 0 becomes Window(0, 0, 0, 0).
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  // The result is a view into the input, not a copy, and n shrinks to what is left: asked for 50
  // with 8 left, it gives 8.
  std::string_view Bytes(size_t n) {
    n = std::min(n, size_ - std::min(at_, size_));
    std::string_view s(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    return s;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// The console's window in screen cells from 1, as its rules keep it.
struct Window {
  int x1 = 1, y1 = 1, x2 = pc::ScreenCols, y2 = pc::ScreenRows;
  bool Holds(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};

// Both segments as PeekB sees them, beyond page 0 too.
std::vector<uint8_t> Segment(uint16_t segment) {
  std::vector<uint8_t> bytes(pc::VideoBytes);
  // Each turn stores two bytes, the word's low byte first, so VideoBytes has to be even.
  for (size_t i = 0; i < bytes.size(); i += 2) {
    const uint16_t word = pc::PeekW(segment, static_cast<uint16_t>(i));
    bytes[i] = static_cast<uint8_t>(word);
    bytes[i + 1] = static_cast<uint8_t>(word >> 8);
  }
  return bytes;
}

std::string Where(const char* what, int op_index, int x, int y) {
  return std::string(what) + " at column " + std::to_string(x) + ", row " + std::to_string(y) +
         " after operation " + std::to_string(op_index);
}

std::string Run(Operands& in) {
  pc::Machine& m = pc::Current();
  // The model starts at the full screen, so the check relies on the console starting each run with
  // that window too.
  Window window;
  std::array<std::vector<uint8_t>, 2> segments = {Segment(pc::MonoSegment),
                                                  Segment(pc::ColorSegment)};
  auto index_of = [](uint16_t segment) { return segment == pc::MonoSegment ? 0 : 1; };

  for (int op = 1; !in.empty(); ++op) {
    // Noted before the operation, because a mode switch can change which segment is shown.
    const uint16_t segment = m.video_segment();
    std::array<uint8_t, PageBytes> before;
    std::memcpy(before.data(), m.screen(), PageBytes);
    bool mode_switch = false;
    switch (in.Byte() % 11) {
      case 0: {
        const int x1 = in.Byte() % 83, y1 = in.Byte() % 28, x2 = in.Byte() % 83,
                  y2 = in.Byte() % 28;
        crt::Window(x1, y1, x2, y2);
        // The model ignores a reversed or off-screen window, so the console must keep its old one:
        // after Window(5, 3, 4, 9) the former limits still apply.
        if (x1 >= 1 && x1 <= x2 && x2 <= pc::ScreenCols && y1 >= 1 && y1 <= y2 &&
            y2 <= pc::ScreenRows)
          window = {x1, y1, x2, y2};
        break;
      }
      case 1: {
        const uint8_t x = in.Byte() % 83, y = in.Byte() % 28;
        crt::GotoXY(x, y);
        break;
      }
      case 2:
        crt::Write(in.Bytes(in.Byte() % 100));
        break;
      case 3:
        crt::Write(static_cast<char>(in.Byte()));
        break;
      case 4:
        crt::WriteLn();
        break;
      case 5:
        crt::ClrScr();
        break;
      case 6:
        crt::TextColor(in.Byte());
        break;
      case 7:
        crt::TextBackground(in.Byte());
        break;
      case 8: {
        uint32_t n = 0;
        // The bytes join highest first and are then read as signed, so four times FFh writes -1.
        for (int i = 0; i < 4; ++i) n = n << 8 | in.Byte();
        crt::Write(static_cast<long>(static_cast<int32_t>(n)));
        break;
      }
      case 9: {
        // Read in a statement of its own, since C++ does not fix the order in which the operands
        // of | are evaluated.
        const uint8_t low = in.Byte();
        crt::TextMode(static_cast<uint16_t>(low | (in.Byte() & 1) << 8));
        window = {};
        mode_switch = true;
        break;
      }
      case 10:
        crt::SetTextAttr(in.Byte());
        break;
    }

    if (mode_switch) {
      // The segment left keeps its page as it was.
      std::memcpy(segments[index_of(segment)].data(), before.data(), PageBytes);
    } else {
      // Row by row, the runs of cells left of, right of, above and below the
      // window.
      for (int y = 1; y <= pc::ScreenRows; ++y) {
        const bool crossed = y >= window.y1 && y <= window.y2;
        // With a window over columns 10 to 20, a row it crosses gives the runs 1..9 and 21..80;
        // any other row gives 1..80 and the empty run 1..0.
        const std::pair<int, int> runs[2] = {
            {1, crossed ? window.x1 - 1 : pc::ScreenCols},
            {crossed ? window.x2 + 1 : 1, crossed ? pc::ScreenCols : 0}};
        for (const auto& [from, to] : runs) {
          if (from > to) continue;
          const size_t at = ((y - 1) * pc::ScreenCols + (from - 1)) * 2;
          const size_t length = static_cast<size_t>(to - from + 1) * 2;
          if (std::memcmp(before.data() + at, m.screen() + at, length) == 0) continue;
          // The search needs no bound: the comparison above has shown that some cell of this run
          // differs.
          int x = from;
          while (std::memcmp(before.data() + at + (x - from) * 2, m.screen() + at + (x - from) * 2,
                             2) == 0)
            ++x;
          return Where("a cell outside the window changed", op, x, y);
        }
      }
    }
    const int cx = m.cursor_col() + 1, cy = m.cursor_row() + 1;
    if (!window.Holds(cx, cy)) return Where("the cursor left the window", op, cx, cy);
    // WhereX and WhereY count from 1 inside the window: with x1 = 10 and the cursor in screen
    // column 15, WhereX must give 6.
    if (crt::WhereX() != cx - window.x1 + 1 || crt::WhereY() != cy - window.y1 + 1)
      return Where("WhereX/WhereY do not name the cursor", op, cx, cy);
  }

  // Nothing beyond page 0, and nothing on the page of the segment not shown.
  std::memcpy(segments[index_of(m.video_segment())].data(), m.screen(), PageBytes);
  // The shown page was judged operation by operation, so its present contents have just been
  // copied into the record and only bytes elsewhere can differ here.
  for (const uint16_t segment : {pc::MonoSegment, pc::ColorSegment}) {
    const std::vector<uint8_t> now = Segment(segment);
    const std::vector<uint8_t>& then = segments[index_of(segment)];
    for (size_t i = 0; i < now.size(); ++i)
      if (now[i] != then[i])
        return "byte " + std::to_string(i) + " of segment " + std::to_string(segment) +
               " changed outside the screen being written";
  }
  return "";
}

}  // namespace

std::string CheckConsoleWriter(const uint8_t* data, size_t size) {
  // Both machines live on from one input to the next; Run copies the segments at its start, so
  // what an earlier input left there does not count as a change.
  static host::Headless colour(host::HeadlessOptions{3, "."});
  static host::Headless mono(host::HeadlessOptions{7, "."});
  Operands in(data, size);
  // The first byte picks the adapter: colour or monochrome.
  host::Headless& h = in.Byte() & 1 ? mono : colour;
  std::string problem;
  const host::RunResult r = h.Run([&] { problem = Run(in); });
  // If the run did not return, Run never delivered its verdict, and the empty problem must not
  // pass for success.
  if (!r.returned) return "the console ended the program";
  return problem;
}

}  // namespace fuzz
