// The PC keyboard (the US layout), written once: every key with its name and
// what the BIOS keyboard service gives for it alone and with Shift, Ctrl or
// Alt, as a character and a scan code (character 0: an extended key). The
// key classifier, the terminal's key decoder and terminfo key map, and the
// headless host's key names are all read from this table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pc/machine.h"

namespace pc {

struct KeyboardKey {
  std::string_view name;
  // A combination the BIOS gives nothing for is {0, 0}; one that gives the
  // plain key's code (Shift with a cursor key) repeats it.
  Keystroke plain, shift, ctrl, alt;
};

namespace keyboard_rows {

constexpr Keystroke kNothing{0, 0};

// A letter key: its lower-case letter and its scan code.
constexpr KeyboardKey Letter(std::string_view name, char lower, uint8_t scan) {
  const auto ch = static_cast<uint8_t>(lower);
  return {name,
          {ch, scan},
          {static_cast<uint8_t>(ch - 0x20), scan},
          {static_cast<uint8_t>(ch - 0x60), scan},
          {0, scan}};
}
// A key of two characters and no control character.
constexpr KeyboardKey Typing(std::string_view name, char plain, char shift, uint8_t scan,
                             Keystroke ctrl, Keystroke alt) {
  return {
      name, {static_cast<uint8_t>(plain), scan}, {static_cast<uint8_t>(shift), scan}, ctrl, alt};
}
// A key without a character: an extended key's four scan codes.
constexpr KeyboardKey Extended(std::string_view name, uint8_t plain, uint8_t shift, uint8_t ctrl,
                               uint8_t alt) {
  return {name, {0, plain}, {0, shift}, {0, ctrl}, {0, alt}};
}

}  // namespace keyboard_rows

// clang-format off
inline constexpr auto kKeyboard = [] {
  using namespace keyboard_rows;
  return std::to_array<KeyboardKey>({
    {"Esc",       {0x1B, 0x01}, {0x1B, 0x01}, {0x1B, 0x01}, {0x00, 0x01}},
    Typing("1", '1', '!', 0x02, kNothing,     {0, 0x78}),
    Typing("2", '2', '@', 0x03, {0x00, 0x03}, {0, 0x79}),
    Typing("3", '3', '#', 0x04, kNothing,     {0, 0x7A}),
    Typing("4", '4', '$', 0x05, kNothing,     {0, 0x7B}),
    Typing("5", '5', '%', 0x06, kNothing,     {0, 0x7C}),
    Typing("6", '6', '^', 0x07, {0x1E, 0x07}, {0, 0x7D}),
    Typing("7", '7', '&', 0x08, kNothing,     {0, 0x7E}),
    Typing("8", '8', '*', 0x09, kNothing,     {0, 0x7F}),
    Typing("9", '9', '(', 0x0A, kNothing,     {0, 0x80}),
    Typing("0", '0', ')', 0x0B, kNothing,     {0, 0x81}),
    Typing("-", '-', '_', 0x0C, {0x1F, 0x0C}, {0, 0x82}),
    Typing("=", '=', '+', 0x0D, kNothing,     {0, 0x83}),
    {"Backspace", {0x08, 0x0E}, {0x08, 0x0E}, {0x7F, 0x0E}, {0x00, 0x0E}},
    {"Tab",       {0x09, 0x0F}, {0x00, 0x0F}, {0x00, 0x94}, {0x00, 0xA5}},
    Letter("Q", 'q', 0x10), Letter("W", 'w', 0x11), Letter("E", 'e', 0x12),
    Letter("R", 'r', 0x13), Letter("T", 't', 0x14), Letter("Y", 'y', 0x15),
    Letter("U", 'u', 0x16), Letter("I", 'i', 0x17), Letter("O", 'o', 0x18),
    Letter("P", 'p', 0x19),
    Typing("[", '[', '{', 0x1A, {0x1B, 0x1A}, {0, 0x1A}),
    Typing("]", ']', '}', 0x1B, {0x1D, 0x1B}, {0, 0x1B}),
    {"Enter",     {0x0D, 0x1C}, {0x0D, 0x1C}, {0x0A, 0x1C}, {0x00, 0x1C}},
    Letter("A", 'a', 0x1E), Letter("S", 's', 0x1F), Letter("D", 'd', 0x20),
    Letter("F", 'f', 0x21), Letter("G", 'g', 0x22), Letter("H", 'h', 0x23),
    Letter("J", 'j', 0x24), Letter("K", 'k', 0x25), Letter("L", 'l', 0x26),
    Typing(";", ';', ':', 0x27, kNothing,     {0, 0x27}),
    Typing("'", '\'', '"', 0x28, kNothing,    {0, 0x28}),
    Typing("`", '`', '~', 0x29, kNothing,     {0, 0x29}),
    Typing("\\", '\\', '|', 0x2B, {0x1C, 0x2B}, {0, 0x2B}),
    Letter("Z", 'z', 0x2C), Letter("X", 'x', 0x2D), Letter("C", 'c', 0x2E),
    Letter("V", 'v', 0x2F), Letter("B", 'b', 0x30), Letter("N", 'n', 0x31),
    Letter("M", 'm', 0x32),
    Typing(",", ',', '<', 0x33, kNothing,     {0, 0x33}),
    Typing(".", '.', '>', 0x34, kNothing,     {0, 0x34}),
    Typing("/", '/', '?', 0x35, kNothing,     {0, 0x35}),
    {"Space",     {0x20, 0x39}, {0x20, 0x39}, {0x20, 0x39}, {0x20, 0x39}},
    //        name    plain shift ctrl  alt
    Extended("F1",    0x3B, 0x54, 0x5E, 0x68),
    Extended("F2",    0x3C, 0x55, 0x5F, 0x69),
    Extended("F3",    0x3D, 0x56, 0x60, 0x6A),
    Extended("F4",    0x3E, 0x57, 0x61, 0x6B),
    Extended("F5",    0x3F, 0x58, 0x62, 0x6C),
    Extended("F6",    0x40, 0x59, 0x63, 0x6D),
    Extended("F7",    0x41, 0x5A, 0x64, 0x6E),
    Extended("F8",    0x42, 0x5B, 0x65, 0x6F),
    Extended("F9",    0x43, 0x5C, 0x66, 0x70),
    Extended("F10",   0x44, 0x5D, 0x67, 0x71),
    Extended("F11",   0x85, 0x87, 0x89, 0x8B),
    Extended("F12",   0x86, 0x88, 0x8A, 0x8C),
    Extended("Home",  0x47, 0x47, 0x77, 0x97),
    Extended("Up",    0x48, 0x48, 0x8D, 0x98),
    Extended("PgUp",  0x49, 0x49, 0x84, 0x99),
    Extended("Left",  0x4B, 0x4B, 0x73, 0x9B),
    Extended("Right", 0x4D, 0x4D, 0x74, 0x9D),
    Extended("End",   0x4F, 0x4F, 0x75, 0x9F),
    Extended("Down",  0x50, 0x50, 0x91, 0xA0),
    Extended("PgDn",  0x51, 0x51, 0x76, 0xA1),
    Extended("Ins",   0x52, 0x52, 0x92, 0xA2),
    Extended("Del",   0x53, 0x53, 0x93, 0xA3),
    // The keypad's own keys, with Num Lock on (Shift then gives the cursor
    // keys' codes, Alt with digits composes a character); after the keys of
    // the main block, which type the same characters.
    {"Keypad /",  {'/', 0x35}, {'/', 0x35}, {0x00, 0x95}, {0x00, 0xA4}},
    {"Keypad *",  {'*', 0x37}, {'*', 0x37}, {0x00, 0x96}, {0x00, 0x37}},
    {"Keypad -",  {'-', 0x4A}, {'-', 0x4A}, {0x00, 0x8E}, {0x00, 0x4A}},
    {"Keypad +",  {'+', 0x4E}, {'+', 0x4E}, {0x00, 0x90}, {0x00, 0x4E}},
    {"Keypad .",  {'.', 0x53}, {'.', 0x53}, kNothing,     kNothing},
    {"Keypad 0",  {'0', 0x52}, {0x00, 0x52}, {0x00, 0x92}, kNothing},
    {"Keypad 1",  {'1', 0x4F}, {0x00, 0x4F}, {0x00, 0x75}, kNothing},
    {"Keypad 2",  {'2', 0x50}, {0x00, 0x50}, {0x00, 0x91}, kNothing},
    {"Keypad 3",  {'3', 0x51}, {0x00, 0x51}, {0x00, 0x76}, kNothing},
    {"Keypad 4",  {'4', 0x4B}, {0x00, 0x4B}, {0x00, 0x73}, kNothing},
    {"Keypad 5",  {'5', 0x4C}, {0x00, 0x4C}, {0x00, 0x8F}, kNothing},
    {"Keypad 6",  {'6', 0x4D}, {0x00, 0x4D}, {0x00, 0x74}, kNothing},
    {"Keypad 7",  {'7', 0x47}, {0x00, 0x47}, {0x00, 0x77}, kNothing},
    {"Keypad 8",  {'8', 0x48}, {0x00, 0x48}, {0x00, 0x8D}, kNothing},
    {"Keypad 9",  {'9', 0x49}, {0x00, 0x49}, {0x00, 0x84}, kNothing},
  });
}();
// clang-format on

// The key named `name`; a name the table lacks does not compile.
consteval const KeyboardKey& KeyNamed(std::string_view name) {
  for (const KeyboardKey& key : kKeyboard)
    if (key.name == name) return key;
  throw "no key of that name";
}

// The key that types the character `ch` alone or with Shift, or nullptr; of
// the main block where the keypad types it too.
constexpr const KeyboardKey* KeyTyping(uint8_t ch) {
  if (ch == 0) return nullptr;  // the extended keys'
  for (const KeyboardKey& key : kKeyboard)
    if (key.plain.ch == ch || key.shift.ch == ch) return &key;
  return nullptr;
}

// The scan code of the key that types `ch`, or 0 when none does. (Found
// without comparing KeyTyping's pointer with nullptr, which GCC 12 with the
// sanitizers does not take as a constant expression.)
constexpr uint8_t ScanOfCharacter(uint8_t ch) {
  if (ch == 0) return 0;
  for (const KeyboardKey& key : kKeyboard)
    if (key.plain.ch == ch || key.shift.ch == ch) return key.plain.scan;
  return 0;
}

// ScanOfCharacter for each of the printable ASCII characters 20h..7Eh, as
// a table for the hosts that type them by the thousand (a paste).
inline constexpr auto kAsciiScans = [] {
  std::array<uint8_t, 0x7F - 0x20> scans{};
  for (int ch = 0x20; ch < 0x7F; ++ch) scans[ch - 0x20] = ScanOfCharacter(static_cast<uint8_t>(ch));
  return scans;
}();
// The scan code of printable ASCII `ch` (20h..7Eh).
constexpr uint8_t AsciiScan(uint8_t ch) {
  return kAsciiScans[ch - 0x20];
}

namespace keyboard_checks {

constexpr bool NamesAreUnique() {
  for (size_t i = 0; i < kKeyboard.size(); ++i)
    for (size_t j = i + 1; j < kKeyboard.size(); ++j)
      if (kKeyboard[i].name == kKeyboard[j].name) return false;
  return true;
}
static_assert(NamesAreUnique(), "one row for each key");

// Every printable ASCII character is typed by exactly one key of the main
// block, alone or with Shift.
constexpr bool EachCharacterHasOneKey() {
  for (int ch = 0x20; ch < 0x7F; ++ch) {
    int keys = 0;
    for (const KeyboardKey& key : kKeyboard)
      if (!key.name.starts_with("Keypad") &&
          (key.plain.ch == ch || (key.shift.ch == ch && key.plain.ch != ch)))
        ++keys;
    if (keys != 1) return false;
  }
  return true;
}
static_assert(EachCharacterHasOneKey(), "each of 20h..7Eh typed by one key");

}  // namespace keyboard_checks

}  // namespace pc
