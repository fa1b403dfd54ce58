// Where the run-time error report of the lists and the list file points.
// The segment names this module (0100h for the entry subsystem, module 2:
// the lists); the offset names the point where the failure was caught, 01xxh
// in the load and the follow, 02xxh in the pending holders, 03xxh in an
// append, 04xxh in the merge after a save.
#pragma once

#include <cstdint>

namespace entry::at {

constexpr uint16_t ListsSegment = 0x0102;

constexpr uint16_t LoadRead = 0x0101;
constexpr uint16_t LoadClose = 0x0102;
constexpr uint16_t LoadText = 0x0103;   // a block of the main list's text
constexpr uint16_t LoadIndex = 0x0104;  // a chunk of its index
constexpr uint16_t LoadTables = 0x0105;
constexpr uint16_t LoadLock = 0x0106;
constexpr uint16_t LoadStamp = 0x0107;  // the look at what the file is
constexpr uint16_t PendingWordHolder = 0x0201;
constexpr uint16_t PendingDefinitionHolder = 0x0202;
constexpr uint16_t AppendOpen = 0x0301;
constexpr uint16_t AppendSize = 0x0302;
constexpr uint16_t AppendCheck = 0x0303;  // the look at the remembered end of the data
constexpr uint16_t AppendScan = 0x0304;   // the search for the end of a changed file
constexpr uint16_t AppendTail = 0x0305;   // looking at what follows the end-of-file mark
constexpr uint16_t AppendCut = 0x0306;
constexpr uint16_t AppendWrite = 0x0307;
constexpr uint16_t AppendCommit = 0x0308;
constexpr uint16_t AppendClose = 0x0309;
constexpr uint16_t AppendMemory = 0x030A;
// A save that moves the text after the mark, through a replacement file.
constexpr uint16_t RewriteCreate = 0x0311;
constexpr uint16_t RewriteCopy = 0x0312;  // reading the list's bytes to copy them
constexpr uint16_t RewriteWrite = 0x0313;
constexpr uint16_t RewriteCommit = 0x0314;
constexpr uint16_t RewriteReplace = 0x0316;
// The lock of an append, and the lines of other instances it reads first.
constexpr uint16_t AppendLock = 0x0321;
constexpr uint16_t AppendLook = 0x0322;     // whether the file changed since the last read
constexpr uint16_t AppendCatchUp = 0x0323;  // reading the lines others appended
constexpr uint16_t AppendStamp = 0x0324;    // the look at the file once the batch is in it
constexpr uint16_t MergeText = 0x0401;
constexpr uint16_t MergeIndex = 0x0402;
constexpr uint16_t MergeTables = 0x0403;

constexpr uint32_t Location(uint16_t Offset) {
  return static_cast<uint32_t>(ListsSegment) << 16 | Offset;
}

}  // namespace entry::at
