/*
 * Turns the fuzzer's bytes into one entry and a list file, runs the program's loader on that file
 * in a headless host, and compares the result with a second, plain reader of the same rules. The
 * first run loads the file in three ways and then saves the entry; the second loads the saved
 * file, which must give the old list plus that entry. Findings leave each run through captured
 * locals, and the checks after it turn a failure into text. Each call rewrites the same file in a
 * folder the process shares.
 */
#include "list_loader_check.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "entry/list_file.h"
#include "entry/text.h"
#include "host/headless/headless.h"

namespace fuzz {
namespace {

constexpr char CR = 0x0D;
constexpr char LF = 0x0A;
constexpr char EndOfFileMark = 0x1A;

// Quotes and backslashes come out in hex too, so the text reads only one way: A, a quote and a CR
// give "A\x22\x0D".
std::string Shown(std::string_view bytes) {
  std::string s = "\"";
  // Unsigned, because a negative char would reach %02X as FFFFFFE9 instead of E9.
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      s += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      s += hex;
    }
  }
  return s + "\"";
}

std::string Shown(const ListEntries& list) {
  std::string s = std::to_string(list.size()) + " entries";
  for (size_t i = 0; i < list.size() && i < 8; ++i)
    s += (i == 0 ? ": {" : ", {") + Shown(list[i].first) + ", " + Shown(list[i].second) + "}";
  return s + (list.size() > 8 ? ", ..." : "");
}

// One folder for the whole process, removed when it ends.
const std::filesystem::path& Folder() {
  static const std::filesystem::path folder = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "addwords-fuzz-XXXXXX").string();
    // mkdtemp replaces the X's inside pattern, which then holds the real path.
    if (::mkdtemp(pattern.data()) == nullptr)
      throw std::system_error(errno, std::generic_category(), "mkdtemp");
    return std::filesystem::path(pattern);
  }();
  // Constructed after folder, so destroyed before it: the path is still there for the destructor
  // to use.
  static const struct Remover {
    ~Remover() {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
  } remover;
  return folder;
}

bool Classified(unsigned char c) {
  return c >= 0x20 && c <= 0xE1;  // a printable character, a digit or the space
}

// What an editor can have taken in: characters that have a class of their
// own (keys of no class only ring), and in a word no digit.
std::string Typeable(std::string_view bytes, bool word) {
  std::string s(bytes);
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const bool refused = (word && c >= '0' && c <= '9') || !Classified(c);
    // One byte for one keeps the entry's length. A '7' in a word becomes 'w'; a 1Ah in a
    // definition becomes 'd' and so cannot end the list at the next load.
    if (refused) s[i] = word ? 'w' : 'd';
  }
  return s;
}

ListEntries Listed(const entry::MainList& List) {
  ListEntries list;
  // The main list counts from 1; the copied strings outlive it.
  for (int32_t i = 1; i <= List.Count(); ++i)
    list.emplace_back(std::string(List.Word(i).view()), std::string(List.Definition(i).view()));
  return list;
}

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

ListEntries EntriesByTheReadingRules(std::string_view bytes) {
  ListEntries list;
  size_t at = 0;
  // Stops at the width without skipping anything, so the next field goes on from there: a line of
  // 30 letters gives a word of 25 and a definition of 5.
  auto field = [&](size_t width) {
    std::string f;
    while (f.size() < width && at < bytes.size() && bytes[at] != CR && bytes[at] != LF &&
           bytes[at] != EndOfFileMark)
      f += bytes[at++];
    return f;
  };
  while (at < bytes.size() && bytes[at] != EndOfFileMark) {
    std::string word = field(entry::WordWidth);
    std::string definition = field(entry::DefinitionWidth);
    // Drops what lies beyond both widths, then takes one line end. CR LF counts once, but LF CR
    // ends two lines, the second an empty entry. A 1Ah is left in place so that the outer loop
    // stops at it too.
    while (at < bytes.size() && bytes[at] != EndOfFileMark) {
      const char c = bytes[at++];
      if (c == LF) break;
      if (c == CR) {
        if (at < bytes.size() && bytes[at] == LF) ++at;
        break;
      }
    }
    list.emplace_back(std::move(word), std::move(definition));
  }
  return list;
}

std::string CheckListLoader(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The remainder is 0 to 90, a full word and definition. With 11 bytes of input and a first byte
  // of 100, the entry takes 9 and the file the last one. Empty input must not reach data[0] or
  // size - 1.
  const size_t entry_size = input.empty() ? 0 : std::min<size_t>(data[0] % 91, size - 1);
  const std::string_view entry_bytes = input.substr(input.empty() ? 0 : 1, entry_size);
  const std::string_view file = input.substr(input.empty() ? 0 : 1 + entry_size);

  // Padded with blanks to the full width, and expected back with them after the reload.
  std::string word = Typeable(entry_bytes.substr(0, entry::WordWidth), true);
  word.resize(entry::WordWidth, ' ');
  // The minimum matters for a short entry: substr throws when its start lies past the end.
  const std::string definition =
      Typeable(entry_bytes.substr(std::min<size_t>(entry_bytes.size(), entry::WordWidth)), false);

  const std::filesystem::path list_file = Folder() / "vocab.lst";
  {
    // The block closes the stream, so everything is written out before the loader opens the file.
    std::ofstream out(list_file, std::ios::binary | std::ios::trunc);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    if (!out) return "cannot write the list file";
  }

  host::Headless h(host::HeadlessOptions{3, Folder()});
  ListEntries loaded;
  std::string problem;
  bool opened = false;
  host::RunResult r = h.Run([&] {
    entry::ListFile File("vocab.lst");
    opened = File.Load();
    const entry::MainList& List = File.List();
    loaded = Listed(List);
    for (int32_t i = 1; i <= List.Count() && problem.empty(); ++i) {
      if (List.Word(i).Len > entry::WordWidth) problem = "a word longer than 25 characters";
      if (List.Definition(i).Len > entry::DefinitionWidth)
        problem = "a definition longer than 65 characters";
    }
    if (!opened) return;
    // The pass that keeps nothing gives the same entries.
    struct Kept : entry::EntryVisitor {
      ListEntries entries;
      int32_t last_line = 0;
      bool in_order = true;
      void Take(int32_t Line, const entry::WordText& Word,
                const entry::DefinitionText& Definition) override {
        in_order &= Line == ++last_line;
        entries.emplace_back(std::string(Word.view()), std::string(Definition.view()));
      }
      // The list is read as code page 437: never called.
      void TakeUtf8(int32_t Line, std::string_view Word, std::string_view Definition) override {
        in_order &= Line == ++last_line;
        entries.emplace_back(std::string(Word), std::string(Definition));
      }
    } streamed;
    entry::ListFile Again("vocab.lst");
    Again.ReadEach(streamed);
    if (!streamed.in_order) problem = "the pass gave the entries' lines out of order";
    if (streamed.entries != loaded)
      problem =
          "the pass gave " + Shown(streamed.entries) + " where the load gave " + Shown(loaded);
    if (Again.List().Count() != 0) problem = "the pass kept entries in the main list";
    // So does the load taken one entry at a time, as the editor takes it.
    entry::ListFile Stepped("vocab.lst");
    Stepped.StartLoad();
    while (Stepped.ContinueLoad(1)) {
    }
    Stepped.FinishLoad();
    if (Listed(Stepped.List()) != loaded)
      problem = "the load in steps gave " + Shown(Listed(Stepped.List())) +
                " where the load gave " + Shown(loaded);
    entry::PendingList Pending;
    entry::AllocatePending(Pending);
    Pending.Add(word, definition);
    // The save comes last, since the passes above must read the same bytes as the first load.
    File.AppendBatch(Pending);
  });
  // Tested first: a run that ended early may have left opened and problem unset.
  if (!r.returned) return "the load or the save ended the program: " + Shown(r.stdout_bytes);
  if (!opened) return "the list file was not found";
  if (!problem.empty()) return problem;
  const ListEntries expected = EntriesByTheReadingRules(file);
  if (loaded != expected)
    return "the load gave " + Shown(loaded) + " where the reading rules give " + Shown(expected);

  const std::string after = ReadAll(list_file);
  // Without a 1Ah, find gives npos and the whole file is data. Only this prefix must survive; what
  // the save puts after it is judged by the second load.
  const std::string_view data_part = file.substr(0, file.find(EndOfFileMark));
  if (after.compare(0, data_part.size(), data_part) != 0)
    return "the save changed the list's data: " + Shown(after);

  ListEntries reloaded;
  r = h.Run([&] {
    entry::ListFile File("vocab.lst");
    File.Load();
    reloaded = Listed(File.List());
  });
  if (!r.returned) return "the second load ended the program: " + Shown(r.stdout_bytes);
  // Exactly one more entry is due, even when the file's last line had no line end; a save that ran
  // on from that line would fail here.
  ListEntries with_saved = loaded;
  with_saved.emplace_back(word, definition.substr(0, entry::DefinitionWidth));
  if (reloaded != with_saved)
    return "after saving {" + Shown(word) + ", " + Shown(definition) + "}, the load gave " +
           Shown(reloaded) + " where " + Shown(with_saved) +
           " was due; the file: " + Shown(after.substr(0, 400));
  return "";
}

}  // namespace fuzz
