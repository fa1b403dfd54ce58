// The check behind the list loader's fuzzer, also run on the kept corpus by
// the normal tests: any bytes as vocab.lst load into the entries the reading
// rules give, within the widths of a word and a definition, and a pass over
// the file that keeps nothing (--find, --search, --export) and the load in
// steps of one entry (the start's, while keys are taken) give the same;
// an entry saved after the load is, at the next load, the list's last entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fuzz {

using ListEntries = std::vector<std::pair<std::string, std::string>>;

// The entries of a list file by its reading rules: a word of up to 25
// characters and a definition of up to 65, each stopping before a CR, a 1Ah
// or the end; then the rest of the line, its CR and an LF right after it.
// The list ends at a 1Ah byte or at the end of the bytes.
ListEntries EntriesByTheReadingRules(std::string_view bytes);

// The input: one byte n, then n % 91 bytes for the entry to save (its first
// 25 make the word, the rest the definition; bytes the editors cannot enter
// are replaced), then the file. Empty when the check holds, else what failed.
std::string CheckListLoader(const uint8_t* data, size_t size);

}  // namespace fuzz
