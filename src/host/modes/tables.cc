#include "host/modes/tables.h"

namespace host::modes {
namespace {

bool IsLineEnd(char c) {
  return c == '\n' || c == '\r';
}

// Whether `field` holds a byte that `special` says is one (a plain loop: a
// find_first_of makes a call for each byte).
template <typename Special>
bool Holds(std::string_view field, Special special) {
  for (const char c : field) {
    if (special(c)) return true;
  }
  return false;
}

// A tab or a line end would split the row: a space stands for it.
void AppendTsvField(std::string_view field, std::string& out) {
  if (!Holds(field, [](char c) { return c == '\t' || IsLineEnd(c); })) {
    out += field;
    return;
  }
  for (const char c : field) out += c == '\t' || IsLineEnd(c) ? ' ' : c;
}

void AppendCsvField(std::string_view field, std::string& out) {
  if (!Holds(field, [](char c) { return c == ',' || c == '"' || IsLineEnd(c); })) {
    out += field;
    return;
  }
  out += '"';
  for (const char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

void AppendRow(TableFormat format, std::string_view first, std::string_view second,
               std::string& out) {
  if (format == TableFormat::kTsv) {
    AppendTsvField(first, out);
    out += '\t';
    AppendTsvField(second, out);
    out += '\n';
    return;
  }
  AppendCsvField(first, out);
  out += ',';
  AppendCsvField(second, out);
  out += "\r\n";
}

TableReader::TableReader(std::string_view text, TableFormat format) : text_(text), format_(format) {
  if (text_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
}

bool TableReader::Next(TableRow& row) {
  return format_ == TableFormat::kTsv ? NextTsv(row) : NextCsv(row);
}

bool TableReader::SkipLineEnd() {
  if (pos_ >= text_.size() || !IsLineEnd(text_[pos_])) return false;
  if (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ++pos_;
  ++pos_;
  ++line_;
  return true;
}

bool TableReader::NextTsv(TableRow& row) {
  while (pos_ < text_.size()) {
    size_t end = pos_;
    while (end < text_.size() && !IsLineEnd(text_[end])) ++end;
    const std::string_view line = text_.substr(pos_, end - pos_);
    const int64_t number = line_;
    pos_ += line.size();
    SkipLineEnd();
    if (line.empty() || line.front() == '#') continue;
    const size_t tab = line.find('\t');
    row = TableRow{};
    row.line = number;
    row.word = line.substr(0, tab);
    if (tab != std::string_view::npos) {
      const std::string_view rest = line.substr(tab + 1);
      row.definition = rest.substr(0, rest.find('\t'));
    }
    return true;
  }
  return false;
}

bool TableReader::NextCsv(TableRow& row) {
  // Empty lines between rows are none.
  while (SkipLineEnd()) {
  }
  if (pos_ >= text_.size()) return false;
  row = TableRow{};
  row.line = line_;
  for (int field = 0;; ++field) {
    std::string value;
    bool line_end = false;
    if (pos_ < text_.size() && text_[pos_] == '"') {
      ++pos_;
      for (;;) {
        if (pos_ >= text_.size()) {
          row.unterminated = true;
          break;
        }
        const char c = text_[pos_];
        if (c == '"') {
          if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '"') {
            value += '"';
            pos_ += 2;
            continue;
          }
          ++pos_;
          break;
        }
        if (IsLineEnd(c)) {
          line_end = true;
          value += c;
          if (!SkipLineEnd()) ++pos_;
          continue;
        }
        value += c;
        ++pos_;
      }
    }
    // Unquoted text, or what follows a closing quote, runs to the comma or
    // the line end.
    while (pos_ < text_.size() && text_[pos_] != ',' && !IsLineEnd(text_[pos_])) {
      value += text_[pos_++];
    }
    if (field == 0) {
      row.word = std::move(value);
    } else if (field == 1) {
      row.definition = std::move(value);
    }
    if (field < 2) row.line_end = row.line_end || line_end;
    if (pos_ < text_.size() && text_[pos_] == ',') {
      ++pos_;
      continue;
    }
    SkipLineEnd();
    return true;
  }
}

}  // namespace host::modes
