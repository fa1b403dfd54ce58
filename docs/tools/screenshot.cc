// Draws the README's pictures of the program: runs the whole program in the
// headless host on a list file, types what a user would, and writes the text
// screen it shows as a PNG, cell by cell, in a PC text-mode font and the 16
// PC colours.
//
//   addwords_screenshot <list file> <output folder> [<font.psf.gz>...]
//
// writes <output folder>/main-screen.png (an accepted entry and a refused
// duplicate) and <output folder>/help-panel.png (the same screen with F1).
// The PNGs hold no time stamp, so the same program draws the same bytes.
#include <png.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "entry/entry.h"
#include "host/cp437.h"
#include "host/headless/headless.h"

namespace {

// The VGA font of Debian's console-setup-linux, and for the few characters it
// lacks (the faces, card suits and notes of 01h..1Fh, some blocks) another VGA
// font of the same package.
const std::vector<std::string> kDefaultFonts = {
    "/usr/share/consolefonts/Uni2-VGA16.psf.gz",
    "/usr/share/consolefonts/FullGreek-VGA16.psf.gz",
};

constexpr int kColumns = 80;
constexpr int kRows = 25;
// VGA text mode: 9 dots a cell, of which the font gives 8; the ninth repeats
// the eighth only for the line-drawing characters C0h..DFh so that their
// lines join.
constexpr int kCellWidth = 9;
constexpr int kCellHeight = 16;
// The VGA's underline cursor on a 16-line cell: scan lines 13 and 14.
constexpr int kCursorFirstLine = 13;
constexpr int kCursorLastLine = 14;

struct Rgb {
  uint8_t r, g, b;
};
constexpr std::array<Rgb, 16> kPalette = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

// --- the font -------------------------------------------------------------

std::string ReadGzip(const std::string& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) throw std::runtime_error("cannot open font " + path);
  std::string bytes;
  char chunk[16384];
  int got;
  while ((got = gzread(file, chunk, sizeof chunk)) > 0) bytes.append(chunk, got);
  const bool failed = got < 0;
  gzclose(file);
  if (failed) throw std::runtime_error("cannot read font " + path);
  return bytes;
}

uint32_t Le32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

// Decodes one UTF-8 sequence at b[i], moving i past it; -1 if invalid.
int32_t NextUtf8(const std::string& b, size_t& i, size_t end) {
  const uint8_t lead = b[i++];
  int extra;
  int32_t cp;
  if (lead < 0x80) return lead;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, cp = lead & 0x07;
  } else {
    return -1;
  }
  for (; extra > 0; --extra) {
    if (i >= end || (static_cast<uint8_t>(b[i]) & 0xC0) != 0x80) return -1;
    cp = cp << 6 | (static_cast<uint8_t>(b[i++]) & 0x3F);
  }
  return cp;
}

// A console font (PSF1 or PSF2) with a Unicode table, 8 dots wide and 16
// lines high: the format of the Linux console's fonts.
class Font {
 public:
  explicit Font(const std::string& path) {
    const std::string b = ReadGzip(path);
    if (b.size() >= 4 && static_cast<uint8_t>(b[0]) == 0x36 && static_cast<uint8_t>(b[1]) == 0x04)
      LoadPsf1(path, b);
    else if (b.size() >= 32 && Le32(b, 0) == 0x864AB572u)
      LoadPsf2(path, b);
    else
      throw std::runtime_error(path + " is not a PSF font");
  }

  // The 16 lines of the glyph for `cp` (bit 7 the leftmost dot), or nullptr.
  const uint8_t* Glyph(char32_t cp) const {
    const auto it = index_.find(cp);
    if (it == index_.end()) return nullptr;
    return reinterpret_cast<const uint8_t*>(glyphs_.data()) + it->second * kCellHeight;
  }

 private:
  void Take(const std::string& path, const std::string& b, size_t at, size_t count) {
    if (b.size() < at + count * kCellHeight) throw std::runtime_error(path + " is cut short");
    glyphs_.assign(b, at, count * kCellHeight);
  }

  // PSF1: 4 bytes of header (36h 04h, mode, bytes per glyph), 256 or 512
  // glyphs, then for each glyph its code points as 16-bit words, sequences
  // after FFFEh, and FFFFh.
  void LoadPsf1(const std::string& path, const std::string& b) {
    const uint8_t mode = b[2], glyph_size = b[3];
    const size_t count = (mode & 1) ? 512 : 256;
    if (glyph_size != kCellHeight) throw std::runtime_error(path + " is not an 8x16 font");
    if ((mode & 2) == 0) throw std::runtime_error(path + " has no Unicode table");
    Take(path, b, 4, count);
    size_t i = 4 + count * kCellHeight;
    for (uint32_t glyph = 0; glyph < count && i + 1 < b.size(); ++glyph) {
      bool in_sequence = false;
      for (; i + 1 < b.size(); i += 2) {
        const uint16_t word =
            static_cast<uint16_t>(static_cast<uint8_t>(b[i]) | static_cast<uint8_t>(b[i + 1]) << 8);
        if (word == 0xFFFF) break;
        if (word == 0xFFFE)
          in_sequence = true;
        else if (!in_sequence)
          index_.emplace(word, glyph);
      }
      i += 2;
    }
  }

  // PSF2: a 32-byte header, the glyphs, then for each glyph its code points
  // in UTF-8, sequences after FEh, and FFh.
  void LoadPsf2(const std::string& path, const std::string& b) {
    const uint32_t header_size = Le32(b, 8), flags = Le32(b, 12);
    const uint32_t count = Le32(b, 16), glyph_size = Le32(b, 20);
    const uint32_t height = Le32(b, 24), width = Le32(b, 28);
    if (width != 8 || height != kCellHeight || glyph_size != kCellHeight)
      throw std::runtime_error(path + " is not an 8x16 font");
    if ((flags & 1) == 0) throw std::runtime_error(path + " has no Unicode table");
    Take(path, b, header_size, count);
    size_t i = header_size + static_cast<size_t>(count) * glyph_size;
    for (uint32_t glyph = 0; glyph < count && i < b.size(); ++glyph) {
      bool in_sequence = false;
      while (i < b.size() && static_cast<uint8_t>(b[i]) != 0xFF) {
        if (static_cast<uint8_t>(b[i]) == 0xFE) {
          in_sequence = true;
          ++i;
          continue;
        }
        const int32_t cp = NextUtf8(b, i, b.size());
        if (cp >= 0 && !in_sequence) index_.emplace(static_cast<char32_t>(cp), glyph);
      }
      ++i;
    }
  }

  std::string glyphs_;
  std::map<char32_t, uint32_t> index_;
};

// Fonts searched in order for each character: no one VGA font of the Linux
// console holds every character of code page 437.
class Fonts {
 public:
  explicit Fonts(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) fonts_.emplace_back(path);
  }
  const uint8_t* Glyph(char32_t cp) const {
    for (const Font& font : fonts_)
      if (const uint8_t* glyph = font.Glyph(cp)) return glyph;
    return nullptr;
  }

 private:
  std::vector<Font> fonts_;
};

// --- the picture ----------------------------------------------------------

struct Screen {
  std::array<uint8_t, kColumns * kRows> chars{}, attrs{};
  bool cursor_visible = false;
  int cursor_x = 1, cursor_y = 1;  // from 1
};

Screen Capture(const host::Headless& h) {
  Screen s;
  for (int y = 1; y <= kRows; ++y) {
    for (int x = 1; x <= kColumns; ++x) {
      s.chars[(y - 1) * kColumns + (x - 1)] = h.Char(x, y);
      s.attrs[(y - 1) * kColumns + (x - 1)] = h.Attr(x, y);
    }
  }
  s.cursor_visible = h.CursorVisible();
  s.cursor_x = h.CursorX();
  s.cursor_y = h.CursorY();
  return s;
}

// One palette index (0..15) for every dot of the screen. A character that no
// font holds is drawn as the replacement glyph, and named on standard error.
std::vector<uint8_t> Draw(const Screen& s, const Fonts& font) {
  constexpr int width = kColumns * kCellWidth;
  std::vector<uint8_t> dots(static_cast<size_t>(width) * kRows * kCellHeight);
  const uint8_t* const fallback = font.Glyph(U'\uFFFD');
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kColumns; ++col) {
      const uint8_t ch = s.chars[row * kColumns + col];
      const uint8_t attr = s.attrs[row * kColumns + col];
      const uint8_t fg = attr & 0x0F, bg = (attr >> 4) & 0x07;  // bit 7: blink, not shown
      const uint8_t* glyph = font.Glyph(host::Cp437ToUnicode(ch));
      if (glyph == nullptr) {
        std::cerr << "addwords_screenshot: no glyph for character " << int{ch} << "\n";
        glyph = fallback;
      }
      const bool joins = ch >= 0xC0 && ch <= 0xDF;
      const bool cursor = s.cursor_visible && s.cursor_x == col + 1 && s.cursor_y == row + 1;
      for (int line = 0; line < kCellHeight; ++line) {
        const uint8_t bits = glyph != nullptr ? glyph[line] : 0;
        const bool under = cursor && line >= kCursorFirstLine && line <= kCursorLastLine;
        uint8_t* out =
            &dots[(static_cast<size_t>(row) * kCellHeight + line) * width + col * kCellWidth];
        for (int dot = 0; dot < kCellWidth; ++dot) {
          const bool on = dot < 8 ? (bits >> (7 - dot)) & 1 : joins && (bits & 1);
          out[dot] = on || under ? fg : bg;
        }
      }
    }
  }
  return dots;
}

void WritePng(const std::string& path, const std::vector<uint8_t>& dots) {
  constexpr int width = kColumns * kCellWidth, height = kRows * kCellHeight;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot write " + path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    throw std::runtime_error("cannot encode " + path);
  }
  png_init_io(png, file);
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, width, height, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::array<png_color, 16> palette;
  for (size_t i = 0; i < palette.size(); ++i)
    palette[i] = {kPalette[i].r, kPalette[i].g, kPalette[i].b};
  png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  png_write_info(png, info);
  std::vector<uint8_t> packed(width / 2);
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = &dots[static_cast<size_t>(y) * width];
    for (int x = 0; x < width; x += 2) packed[x / 2] = static_cast<uint8_t>(in[x] << 4 | in[x + 1]);
    png_write_row(png, packed.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (std::fclose(file) != 0) throw std::runtime_error("cannot write " + path);
}

// --- the scenes -----------------------------------------------------------

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A user's first minute: one new word with its definition, then a word that
// the list already holds, then the start of the next word.
void TypeSession(host::Headless& h) {
  h.Type("halcyon").Type(host::Enter);
  h.Type("calm, peaceful and happy; idyllic").Type(host::Enter);
  h.Type("Ephemeral").Type(host::Enter);
  h.Type("wist");
}

// Runs the program on `list` with the keys of `script` and captures the
// screen when the script runs out.
Screen Scene(const std::string& list, const std::function<void(host::Headless&)>& script) {
  host::Headless h;
  h.WriteFile("vocab.lst", list);
  script(h);
  const host::RunResult r = h.Run([] {
    entry::Program P;
    entry::StartUp(P);
  });
  if (!r.script_exhausted)
    throw std::runtime_error("the program ended before the scene was complete");
  return Capture(h);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: addwords_screenshot <list file> <output folder> [<font.psf.gz>...]\n";
    return 2;
  }
  try {
    const std::string list = ReadFile(argv[1]);
    const std::string out = argv[2];
    const Fonts fonts(argc > 3 ? std::vector<std::string>(argv + 3, argv + argc) : kDefaultFonts);
    const Screen main_screen = Scene(list, TypeSession);
    const Screen help_panel = Scene(list, [](host::Headless& h) {
      TypeSession(h);
      h.Type(host::F1);
    });
    WritePng(out + "/main-screen.png", Draw(main_screen, fonts));
    WritePng(out + "/help-panel.png", Draw(help_panel, fonts));
  } catch (const std::exception& e) {
    std::cerr << "addwords_screenshot: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
