// The text console of the PC stand-in.
//
// A current window of whole cells; a cursor in positions relative to it (1 is
// the window's first column and row); writing at the cursor in the current
// attribute, with the wrap in the window's last column, the line end, the
// scroll of the window alone, a backspace that erases nothing and the bell;
// clearing; text colours; the 16-bit text mode; the keyboard; the speaker and
// the delay. The console writes into the current mode's video memory and
// moves the BIOS cursor; its writes are BIOS writes, not direct accesses, and
// are not counted as snow.
#pragma once

#include <cstdint>
#include <string_view>

namespace pc::crt {

// Text mode values: the BIOS mode in the low byte, Font8x8 in the high byte
// when more than 25 rows are shown.
constexpr uint16_t BW40 = 0, CO40 = 1, BW80 = 2, CO80 = 3, Mono = 7, Font8x8 = 0x100;

// The console's own start-up: keeps the video mode if it is 7 or 0 to 3, else
// switches to 3; records it as the last mode; takes the attribute of the cell
// under the cursor, blink bit cleared, as its normal and current attribute;
// the window is the whole screen.
void Startup();

// Sets the window to columns X1..X2, rows Y1..Y2 of the screen (from 1) and
// puts the cursor on its top-left cell. A reversed rectangle, or one that
// reaches past the screen, is ignored.
void Window(uint8_t X1, uint8_t Y1, uint8_t X2, uint8_t Y2);
// Moves the cursor to window-relative (X, Y); a move outside the window is
// ignored.
void GotoXY(uint8_t X, uint8_t Y);
uint8_t WhereX();
uint8_t WhereY();

// Writes bytes at the cursor in the current attribute: CR, LF, BS and BEL act,
// every other byte is a glyph.
void Write(std::string_view text);
void Write(char c);
// Writes the Unicode character Code at the cursor in the current attribute,
// taking Width cells (1 or 2), with Byte (its code page 437 byte, or '?') in
// video memory as its stand-in; the cells' entries in the plane of
// characters (Machine::screen_codes) say Code; the right half of a wide
// character is a space. A character of width 2 that would straddle the
// window's right edge starts the next row, as terminals do (the column left
// over keeps what it shows); a window one column wide gets Byte alone. The
// cursor moves on by Width, with the wrap and scroll of Write. Byte is a
// glyph whatever it is (07h is the bullet, no bell).
void WriteCode(char32_t Code, uint8_t Byte, uint8_t Width);
// Writes a number in decimal without leading zeros or spaces.
void Write(long number);
// A line end: carriage return and line feed.
void WriteLn();
void WriteLn(std::string_view text);

// Every cell of the window becomes a space in the current attribute; the
// cursor goes to the top-left cell.
void ClrScr();

// Foreground := n mod 16, bit 7 := (n > 15), background unchanged.
void TextColor(uint8_t n);
// Background := n mod 8; foreground and bit 7 unchanged.
void TextBackground(uint8_t n);
uint8_t TextAttr();
void SetTextAttr(uint8_t attr);

// The text mode recorded at start-up or by the last switch.
uint16_t LastMode();
// Switches to a mode through the video BIOS (a low byte other than 7 or 0 to
// 3 becomes 3), which clears the screen; the window becomes the whole screen
// and the current attribute the normal attribute.
void TextMode(uint16_t mode);

// True when a keystroke (or the scan code of an extended key) is waiting.
// Never waits, removes nothing (but the form's later keystrokes that a
// Unicode keyboard leaves out).
bool KeyPressed();
// Waits for a keystroke and returns its character, without echo; a key
// without a character gives 0, then its scan code on the next call.
uint8_t ReadKey();

// The keyboard's character set: off (the start), each keystroke as the BIOS
// gives it, a character beyond code page 437 as a key of no class and a
// typographic mark as its ASCII form, key by key; on, the Unicode character
// a host said a key typed (Keystroke::code) is kept for LastKeyCode and a
// form's later keystrokes are left out. On, a keystroke of a character that
// code page 437 lacks ({0, 0, code}) gives ReadKey's 0 alone, no scan code
// after it: LastKeyCode tells it from an extended key.
void SetKeyboardUnicode(bool on);
bool KeyboardUnicode();
// With the Unicode keyboard on: the Unicode character of the keystroke the
// last ReadKey took, 0 when it was its byte alone (or a held scan code).
char32_t LastKeyCode();

// Speaker on at freq_hz (timer channel 2, divisor 1193181 / freq_hz), and off.
void Sound(uint16_t freq_hz);
void NoSound();
// Busy-waits `ms` milliseconds; keys typed meanwhile stay in the type-ahead.
void Delay(uint16_t ms);

}  // namespace pc::crt
