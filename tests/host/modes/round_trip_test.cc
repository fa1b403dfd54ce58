// What --export writes, --import takes back whole: every list the editors
// can make, in TSV and in CSV, straight and through Python's csv module.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "entry/text.h"
#include "modes_fixture.h"
#include "tests/entry/list_fixture.h"
#include "tests/support/cases.h"
#include "tests/support/process.h"

namespace host::modes::testing {
namespace {

using entry::testing::ListLine;
using entry::testing::Shown;

// How a list goes out and comes back in.
struct Way {
  const char* name;
  std::vector<std::string_view> out;  // the export's options
  std::vector<std::string_view> in;   // the import's, after -i ROWS
  const char* rows;                   // the rows' file name
};
std::ostream& operator<<(std::ostream& os, const Way& w) {
  return os << w.name;
}

const Way kTsv{"tsv", {"--export"}, {}, "rows.tsv"};
const Way kCsv{"csv", {"--export=csv"}, {}, "rows.csv"};
// ';' and a header row, read back with the separator guessed.
const Way kSemicolons{
    "csv_semicolons_and_a_header", {"--separator=;", "--header", "-e"}, {"--header"}, "rows.csv"};

// Exports `list`, imports the rows into an empty list; that list's bytes,
// with what the import said.
Ran RoundTrip(const std::string& list, const Way& way, std::string* after) {
  support::ScratchDir dir;
  support::WriteBytes(dir / "vocab.lst", list);
  // The lists the editors make are code page 437; bytes drawn at random may
  // begin as a UTF-8 character does, which would make the list one.
  std::vector<std::string_view> out = way.out;
  out.push_back("--encoding=cp437");
  const Ran exported = RunMode(dir.path(), out);
  EXPECT_EQ(exported.status, 0) << exported.err;
  support::WriteBytes(dir / way.rows, exported.out);
  support::WriteBytes(dir / "back.lst", "");
  std::vector<std::string_view> args = {"-i", way.rows, "back.lst"};
  args.insert(args.end(), way.in.begin(), way.in.end());
  const Ran imported = RunMode(dir.path(), args);
  *after = support::ReadBytes(dir / "back.lst");
  return imported;
}

// --- the cases of the issue, and their like ---

struct ListCase {
  const char* name;
  std::string list;
};
std::ostream& operator<<(std::ostream& os, const ListCase& c) {
  return os << c.name;
}

class RoundTrips : public ::testing::TestWithParam<std::tuple<ListCase, Way>> {};

TEST_P(RoundTrips, GiveTheSameFile) {
  const auto& [c, way] = GetParam();
  std::string after;
  const Ran imported = RoundTrip(c.list, way, &after);
  EXPECT_EQ(Shown(after), Shown(c.list));
  EXPECT_EQ(imported.status, 0) << imported.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RoundTrips,
    ::testing::Combine(
        ::testing::Values(
            ListCase{"a_word_that_starts_with_a_hash",
                     ListLine("#define", "a macro") + ListLine("#", "#")},
            ListCase{"leading_and_trailing_spaces",
                     ListLine("  cat", "  a small animal  ") + ListLine(" dog", " ")},
            ListCase{"quotes_first_and_inside",
                     ListLine("\"Hund\"", "\"dog\"") + ListLine("say", "\"hi\", she said") +
                         ListLine("it's", "a\"b\"") + ListLine("\"", "\"\"")},
            ListCase{
                "commas_semicolons_and_pipes",
                ListLine("a,b", "go,to go; to walk") + ListLine("c;d", ";") + ListLine("e|f", ",")},
            ListCase{"empty_definitions", ListLine("cat", "") + ListLine("dog", "")},
            ListCase{"html_looking_text",
                     ListLine("<b>", "&amp; &lt;br&gt; <br>") + ListLine("&nbsp;", "&#65;")},
            ListCase{"header_line_looking_words",
                     ListLine("#separator:comma", "#html:true") + ListLine("#deck:x", "y")},
            ListCase{"code_page_437", ListLine("caf\x82", "\x81 \xE1 \xAB \xB0 \xC9\xCD\xBB") +
                                          ListLine("\x7F", "\xE0")},
            ListCase{"full_width_fields",
                     ListLine(std::string(25, 'w'), std::string(64, 'd') + " ")}),
        ::testing::Values(kTsv, kCsv, kSemicolons)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// An entry with an empty word (Enter on an empty word) is the one that does
// not come back: the import refuses it and says so.
TEST(RoundTrip, AnEmptyWordIsRefusedAndSaid) {
  for (const Way& way : {kTsv, kCsv, kSemicolons}) {
    std::string after;
    const Ran imported = RoundTrip(
        ListLine("cat", "small") + ListLine("", "no word") + ListLine("dog", ""), way, &after);
    EXPECT_EQ(Shown(after), Shown(ListLine("cat", "small") + ListLine("dog", ""))) << way;
    EXPECT_EQ(imported.status, 1) << way;
    const std::string line = way.in.empty() ? "2" : "3";  // after the header row
    EXPECT_NE(imported.err.find(std::string("addwords: ") + way.rows + ":" + line +
                                ": the word is empty\n"),
              std::string::npos)
        << way << ": " << imported.err;
  }
}

// --- every list the editors can make ---

// Lists of random entries of the characters the editors take (code page 437
// from the space to E1h, digits only in definitions), the characters that
// tables treat apart drawn far more often than their share.
class Lists {
 public:
  explicit Lists(uint32_t seed) : random_(seed) {}

  std::string Next() {
    std::string list;
    std::set<std::string> words;  // as the duplicate check compares them
    const int count = Between(1, 12);
    while (static_cast<int>(words.size()) < count) {
      std::string word = Text(Between(1, entry::WordWidth), false);
      std::string key = word.substr(0, word.find_last_not_of(' ') + 1);
      if (key.empty()) continue;  // the empty word: see AnEmptyWordIsRefusedAndSaid
      for (char& c : key) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
      if (!words.insert(key).second) continue;
      list += ListLine(word, Text(Between(0, entry::DefinitionWidth), true));
    }
    return list;
  }

 private:
  int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  std::string Text(int length, bool digits) {
    static constexpr std::string_view kApart = " \"#,;|<>&'";
    std::string text;
    while (static_cast<int>(text.size()) < length) {
      char c;
      if (Between(0, 2) == 0) {
        c = kApart[static_cast<size_t>(Between(0, kApart.size() - 1))];
      } else {
        c = static_cast<char>(Between(0x20, 0xE1));
      }
      if (!digits && c >= '0' && c <= '9') continue;
      text += c;
    }
    return text;
  }

  std::mt19937 random_;
};

class EveryList : public ::testing::TestWithParam<Way> {};

TEST_P(EveryList, ComesBackAsItWent) {
  Lists lists(20261231);
  for (int i = 0; i < 150; ++i) {
    const std::string list = lists.Next();
    std::string after;
    const Ran imported = RoundTrip(list, GetParam(), &after);
    ASSERT_EQ(Shown(after), Shown(list)) << "list " << i << ": " << imported.err;
    ASSERT_EQ(imported.status, 0) << imported.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, EveryList, ::testing::Values(kTsv, kCsv, kSemicolons),
                         support::ByPrinting());

// --- through Python's csv module ---

// Reads the rows with a dialect of Python's csv module and writes them back
// with the same one, as a script of the user's would.
constexpr const char* kPythonRewrite = R"(import csv, sys
dialect, source, target = sys.argv[1:]
with open(source, newline='', encoding='utf-8') as f:
    rows = list(csv.reader(f, dialect=dialect))
with open(target, 'w', newline='', encoding='utf-8') as f:
    csv.writer(f, dialect=dialect).writerows(rows)
)";

struct PythonCase {
  const char* dialect;
  const char* format;
  std::string list;
};
std::ostream& operator<<(std::ostream& os, const PythonCase& c) {
  return os << c.dialect;
}

class ThroughPython : public ::testing::TestWithParam<PythonCase> {};

TEST_P(ThroughPython, ReadAndWrittenBackIsTheSameList) {
  const PythonCase& c = GetParam();
  support::ScratchDir dir;
  support::WriteBytes(dir / "vocab.lst", c.list);
  const std::string option = std::string("--export=") + c.format;
  const Ran exported = RunMode(dir.path(), {option});
  ASSERT_EQ(exported.status, 0) << exported.err;
  const std::string name = std::string("rows.") + c.format;
  support::WriteBytes(dir / ("python." + std::string(c.format)), exported.out);
  support::WriteBytes(dir / "rewrite.py", kPythonRewrite);
  const support::Output python =
      support::Run({"python3", (dir / "rewrite.py").string(), c.dialect,
                    (dir / ("python." + std::string(c.format))).string(), (dir / name).string()},
                   true);
  ASSERT_EQ(python.status, 0) << python.out;
  support::WriteBytes(dir / "back.lst", "");
  const Ran imported = RunMode(dir.path(), {"-i", name, "back.lst"});
  EXPECT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(Shown(support::ReadBytes(dir / "back.lst")), Shown(c.list));
}

// What both dialects keep: quotes first and inside, '#', separators.
const std::string kPythonList =
    ListLine("\"Hund\"", "\"dog\", a pet") + ListLine("#define", "a macro") +
    ListLine("say", "she said \"hi\"") + ListLine("a,b", "go,to go; to walk") +
    ListLine("tab", "") + ListLine("caf\x82", "\x81 \xE1 \xAB \xB0 \xC9");

INSTANTIATE_TEST_SUITE_P(
    Dialects, ThroughPython,
    ::testing::Values(PythonCase{"excel", "csv", kPythonList},
                      // TSV keeps the spaces around a field that Python's writer leaves bare.
                      PythonCase{"excel-tab", "tsv",
                                 kPythonList + ListLine("  cat", " a small animal  ") +
                                     ListLine(" x", "y ")}),
    support::ByPrinting());

}  // namespace
}  // namespace host::modes::testing
