// The reader of the list file: the load at start-up and the follow before
// each duplicate check parse what a text reader gives them into the main
// list, by the reading rules of the list file. Nothing here locks, reports
// or ends the program: every failure is returned.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "entry/lists.h"
#include "pc/dos_text.h"

namespace entry {

// Where the list's data ends in the file, as a read or an append last saw it.
struct DataEnd {
  bool Known = false;           // false until a load or an append has seen the file
  uint64_t Offset = 0;          // the first 1Ah byte, or the file's size when it has none
  bool Marked = false;          // a 1Ah byte stands at Offset
  bool EndsWithLineEnd = true;  // the data is empty or ends with a line end
  // The last line end before Offset is an LF alone: new lines end so too.
  // Otherwise (CR LF, a CR alone, or no line end yet) they end with CR LF.
  bool LfLines = false;
};

// Whether data of Length bytes whose last byte is Last (-1 where it has
// none) ends with a line end: a CR, or an LF.
bool DataEndsWithLineEnd(uint64_t Length, int Last);

// What the program knows of the file the main list was last read from: the
// main list holds its entries, and entry i is its line i.
struct ReadState {
  DataEnd End;
  uint64_t LastLineStart = 0;  // where the list's last entry begins in the file
  // The file as it was when the list last matched it; valid when Stamped.
  pc::dos::FileStamp Stamp;
  bool Stamped = false;
};

// Reads the file open in Reader, from its start, into List, which is empty.
// On failure List holds the entries read whole before it.
std::optional<ListFailure> ReadList(pc::dos::TextReader& Reader, MainList& List, ReadState& State);

// ReadList taken a number of entries at a time, so that the program can do
// other work between the steps (take keys while the list loads). Reader,
// List and State stay in place while the read lives.
class ListRead {
 public:
  ListRead(pc::dos::TextReader& Reader, MainList& List, ReadState& State);
  ~ListRead();
  ListRead(const ListRead&) = delete;
  ListRead& operator=(const ListRead&) = delete;
  // Reads at most Entries more entries; true once the read has ended (at
  // the end of the data, or by a failure, which Failure then gives), with
  // State as ReadList leaves it.
  bool Step(int32_t Entries);
  const std::optional<ListFailure>& Failure() const { return Failure_; }

 private:
  struct Progress;
  MainList& List_;
  ReadState& State_;
  std::unique_ptr<Progress> Progress_;
  bool Ended_ = false;
  std::optional<ListFailure> Failure_;
};

// What a pass over the list file gives, entry by entry, without keeping it.
class EntryVisitor {
 public:
  virtual ~EntryVisitor() = default;
  // Entry Line (from 1) as the load would keep it: the word as read (its
  // padding too), the definition.
  virtual void Take(int32_t Line, const WordText& Word, const DefinitionText& Definition) = 0;
};

// Reads the file open in Reader, from its start, by the same rules as
// ReadList, giving each entry to Visit as it is read; memory does not grow
// with the file. On failure Visit has had the entries read whole before it.
std::optional<ListFailure> ReadEach(pc::dos::TextReader& Reader, EntryVisitor& Visit);

// Reads into List what the file open in Reader holds beyond it, or the whole
// file afresh when it is no longer the file State describes. After a failure
// State points at the last whole entry read, and the next call reads on from
// there. FirstRead, where given, is set to the first entry read anew (after
// the list's last one when nothing was).
std::optional<ListFailure> ReadChanges(pc::dos::TextReader& Reader, MainList& List,
                                       ReadState& State, int32_t* FirstRead = nullptr);

// Reads exactly Count bytes at Position of File.
uint16_t ReadAt(pc::dos::Handle File, uint64_t Position, uint8_t* Buffer, uint32_t Count);

// Whether the last bytes of the data (the two before End.Offset) of File
// still end it the way End remembers, with a line end or without, and, when
// WithMark, a 1Ah still stands at End.Offset. The file is known to reach
// that far.
uint16_t EndBytesMatch(pc::dos::Handle File, const DataEnd& End, bool WithMark, bool& Matches);

}  // namespace entry
