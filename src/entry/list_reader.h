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
  // The data follows a UTF-8 byte-order mark that the read moved past: the
  // mark alone is empty data. In a list read as code page 437 the mark's
  // bytes are data like any other.
  bool AfterMark = false;
};

// Where a read of the list stands after its last whole entry.
struct ReadPoint {
  int32_t Count = 0;           // entries of the list
  uint64_t LastLineStart = 0;  // where the last of them begins
  DataEnd End;                 // the data after them: the file's bytes behind them
};

// What the program knows of the file the main list was last read from: the
// main list holds its entries, and entry i is its line i. Two things change
// it: a read of the file, and an append to it.
class ReadState {
 public:
  // A read of the file stands at Point, after the list's last whole entry;
  // Stamp is the file's as the read found it, or none where the read failed
  // (the next look then reads on from Point).
  void Read(const ReadPoint& Point, const std::optional<pc::dos::FileStamp>& Stamp) {
    End_ = Point.End;
    LastLineStart_ = Point.LastLineStart;
    Stamp_ = Stamp;
  }
  // An append wrote Added bytes of whole lines at Before, the end of the
  // data it found; a 1Ah follows them when MarkAfter. Stamp is the file's as
  // the append left it, or none where the list does not follow it (another
  // file took the name, or no list was loaded). The list stays as it was
  // read until the merge adds the batch; what others append later is read
  // from the batch's end on.
  void Appended(const DataEnd& Before, uint64_t Added, bool MarkAfter,
                const std::optional<pc::dos::FileStamp>& Stamp) {
    End_ = Before;
    End_.Offset += Added;
    End_.Marked = MarkAfter;
    End_.EndsWithLineEnd = true;
    Stamp_ = Stamp;
  }

  const DataEnd& End() const { return End_; }
  uint64_t LastLineStart() const { return LastLineStart_; }
  // The file as it was when the list last matched it, if that is known.
  const std::optional<pc::dos::FileStamp>& Stamp() const { return Stamp_; }
  // The file, as Now finds it, is still the one the list matched.
  bool Unchanged(const pc::dos::FileStamp& Now) const { return Stamp_ && *Stamp_ == Now; }

 private:
  DataEnd End_;
  uint64_t LastLineStart_ = 0;  // where the list's last entry begins in the file
  std::optional<pc::dos::FileStamp> Stamp_;
};

// Reads the file open in Reader from its start to the end of its data by
// the load's rules, keeping nothing: where the data ends, and how its lines
// end (what an append needs of a file that changed since it was read).
// `MarkIsData`: the list is read as code page 437, so a byte-order mark that
// starts the file is data, not a mark to move past.
std::optional<ListFailure> ReadDataEnd(pc::dos::TextReader& Reader, DataEnd& End, bool MarkIsData);

// The read of the file open in Reader, from its start, into List (emptied
// first), a number of entries at a time, so that the program can do other
// work between the steps (take keys while the list loads). Reader and List
// stay in place while the read lives.
class ListRead {
 public:
  // Request settles the list's encoding while its bytes have not.
  ListRead(pc::dos::TextReader& Reader, MainList& List, const unicode::EncodingRequest& Request);
  ~ListRead();
  ListRead(const ListRead&) = delete;
  ListRead& operator=(const ListRead&) = delete;
  // Reads at most Entries more entries; true once the read has ended (at
  // the end of the data, or by a failure, which Failure then gives). On
  // failure List holds the entries read whole before it.
  bool Step(int32_t Entries);
  const std::optional<ListFailure>& Failure() const { return Failure_; }
  // Where the read stands: after the last whole entry read.
  const ReadPoint& Point() const;

 private:
  struct Progress;
  MainList& List_;
  const unicode::EncodingRequest& Request_;
  std::unique_ptr<Progress> Progress_;
  bool Ended_ = false;
  std::optional<ListFailure> Failure_;
};

// What the file open in Reader says of its encoding: its bytes from the
// start to the first non-ASCII character or the data end, whichever comes
// first. Leaves the reader at the start of the file.
uint16_t ReadEvidence(pc::dos::TextReader& Reader, unicode::Evidence& Evidence);

// How a read of the list starts: the encoding Request gives or, where it
// gives none, ADDWORDS_ENCODING's or code page 437 until the list's first
// non-ASCII character settles it (Settled false).
struct Starting {
  unicode::Encoding Encoding;
  bool Settled;
};
Starting StartingEncoding(const unicode::EncodingRequest& Request);

// What a pass over the list file gives, entry by entry, without keeping it.
class EntryVisitor {
 public:
  virtual ~EntryVisitor() = default;
  // Entry Line (from 1) as the load would keep it: the word as read (its
  // padding too), the definition.
  virtual void Take(int32_t Line, const WordText& Word, const DefinitionText& Definition) = 0;
  // The same in a UTF-8 list: the word as read (at most 25 characters, its
  // padding too) and the definition, in the file's bytes.
  virtual void TakeUtf8(int32_t Line, std::string_view Word, std::string_view Definition) = 0;
};

// Reads the file open in Reader, from its start, by the same rules as
// ListRead, giving each entry to Visit as it is read; memory does not grow
// with the file. On failure Visit has had the entries read whole before it.
std::optional<ListFailure> ReadEach(pc::dos::TextReader& Reader, EntryVisitor& Visit,
                                    unicode::Encoding Encoding, bool Settled,
                                    const unicode::EncodingRequest& Request);

// Reads into List what the file open in Reader holds beyond it, or the whole
// file afresh when it is no longer the file State describes. After a failure
// State points at the last whole entry read, and the next call reads on from
// there. FirstRead, where given, is set to the first entry read anew (after
// the list's last one when nothing was).
std::optional<ListFailure> ReadChanges(pc::dos::TextReader& Reader, MainList& List,
                                       ReadState& State, const unicode::EncodingRequest& Request,
                                       int32_t* FirstRead = nullptr);

// Reads exactly Count bytes at Position of File.
uint16_t ReadAt(pc::dos::Handle File, uint64_t Position, uint8_t* Buffer, uint32_t Count);

// Whether the last bytes of the data (the two before End.Offset) of File
// still end it the way End remembers, with a line end or without, and, when
// WithMark, a 1Ah still stands at End.Offset. The file is known to reach
// that far.
uint16_t EndBytesMatch(pc::dos::Handle File, const DataEnd& End, bool WithMark, bool& Matches);

}  // namespace entry
