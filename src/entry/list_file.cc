// The list file: the load at start-up, the pending holders, the append of a
// batch and the merge of a saved batch into the main list.
//
// The file is appended to, in place, except where text follows the data's
// end-of-file mark: then the new content replaces the file in one rename. An
// append that fails puts the file back as it was before the append began.
// An append has the file locked from before it looks at the file to its
// close; a load and a re-read of the file share a lock that waits for an
// append in progress.
#include "entry/list_file.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pc/dos.h"
#include "pc/machine.h"

namespace entry {

namespace {

namespace dos = pc::dos;

constexpr int CR = 0x0D;
constexpr int LF = 0x0A;
constexpr int EndOfFileMark = 0x1A;

// Locations in the run-time error report. The segment names this module
// (0100h for the entry subsystem, module 2: the lists); the offset names the
// point where the failure was caught, 01xxh in the load, 02xxh in the pending
// holders, 03xxh in an append, 04xxh in the merge after a save.
constexpr uint16_t ListsSegment = 0x0102;
constexpr uint16_t AtLoadRead = 0x0101;
constexpr uint16_t AtLoadClose = 0x0102;
constexpr uint16_t AtLoadWordHolder = 0x0103;
constexpr uint16_t AtLoadDefinitionHolder = 0x0104;
constexpr uint16_t AtLoadTables = 0x0105;
constexpr uint16_t AtLoadLock = 0x0106;
constexpr uint16_t AtLoadStamp = 0x0107;  // the look at what the file is
constexpr uint16_t AtPendingWordHolder = 0x0201;
constexpr uint16_t AtPendingDefinitionHolder = 0x0202;
constexpr uint16_t AtAppendOpen = 0x0301;
constexpr uint16_t AtAppendSize = 0x0302;
constexpr uint16_t AtAppendCheck = 0x0303;  // the look at the remembered end of the data
constexpr uint16_t AtAppendScan = 0x0304;   // the search for the end of a changed file
constexpr uint16_t AtAppendTail = 0x0305;   // looking at what follows the end-of-file mark
constexpr uint16_t AtAppendCut = 0x0306;
constexpr uint16_t AtAppendWrite = 0x0307;
constexpr uint16_t AtAppendCommit = 0x0308;
constexpr uint16_t AtAppendClose = 0x0309;
constexpr uint16_t AtAppendMemory = 0x030A;
// A save that moves the text after the mark, through a replacement file.
constexpr uint16_t AtRewriteCreate = 0x0311;
constexpr uint16_t AtRewriteCopy = 0x0312;  // reading the list's bytes to copy them
constexpr uint16_t AtRewriteWrite = 0x0313;
constexpr uint16_t AtRewriteCommit = 0x0314;
constexpr uint16_t AtRewriteReplace = 0x0316;
// The lock of an append, and the lines of other instances it reads first.
constexpr uint16_t AtAppendLock = 0x0321;
constexpr uint16_t AtAppendLook = 0x0322;     // whether the file changed since the last read
constexpr uint16_t AtAppendCatchUp = 0x0323;  // reading the lines others appended
constexpr uint16_t AtAppendStamp = 0x0324;    // the look at the file once the batch is in it
constexpr uint16_t AtMergeWordHolder = 0x0401;
constexpr uint16_t AtMergeDefinitionHolder = 0x0402;
constexpr uint16_t AtMergeTables = 0x0403;

constexpr uint16_t NoMemory = 203;
// The opens an append makes of a list that others keep replacing (each of
// their saves that moves text after the mark renames a new file over it).
constexpr int MaxOpens = 50;
constexpr uint16_t NoLocking = 1;       // the file system keeps no locks: nobody else's either
constexpr uint16_t LockViolation = 33;  // another program kept the file for the whole wait

constexpr uint32_t Location(uint16_t Offset) {
  return static_cast<uint32_t>(ListsSegment) << 16 | Offset;
}

[[noreturn]] void Fail(uint16_t Code, uint16_t Offset) {
  pc::RunError(Code, Location(Offset));
}

using DataEnd = ListFile::DataEnd;
using Failure = AppendFailure;

// Data of `Length` bytes whose last two bytes are `BeforeLast`, `Last`.
bool DataEndsWithLineEnd(uint64_t Length, int BeforeLast, int Last) {
  if (Length == 0 || Last == CR) return true;
  return Last == LF && Length >= 2 && BeforeLast == CR;
}

template <typename Holder>
Holder* NewHolder(uint16_t Offset) {
  void* Memory = pc::GetMem(sizeof(Holder), alignof(Holder));
  if (Memory == nullptr) Fail(NoMemory, Offset);
  return new (Memory) Holder;
}

// Grows a table of the main list to have slot Index; the tables grow one
// slot at a time, at their end.
template <typename Holder>
void GrowToHold(std::vector<Holder*>& Table, int32_t Index) {
  const size_t Slot = static_cast<size_t>(Index);
  if (Slot == Table.size()) {
    Table.push_back(nullptr);
  } else if (Slot > Table.size()) {
    Table.resize(Slot + 1, nullptr);
  }
}

// Gives entry Index of the main list fresh holders, the word's first, and
// grows the tables to hold it. When Fatal, a failure ends the program;
// otherwise it is returned, with the list as it was.
std::optional<Failure> NewMainSlot(MainList& List, int32_t Index, uint16_t AtWord,
                                   uint16_t AtDefinition, uint16_t AtTables, bool Fatal) {
  auto Failed = [&](uint16_t At) -> std::optional<Failure> {
    if (Fatal) Fail(NoMemory, At);
    return Failure{NoMemory, At};
  };
  void* WordMemory = pc::GetMem(sizeof(WordText), alignof(WordText));
  if (WordMemory == nullptr) return Failed(AtWord);
  void* DefinitionMemory = pc::GetMem(sizeof(DefinitionText), alignof(DefinitionText));
  if (DefinitionMemory == nullptr) return Failed(AtDefinition);
  try {
    GrowToHold(List.Words, Index);
    GrowToHold(List.Definitions, Index);
  } catch (const std::bad_alloc&) {
    return Failed(AtTables);
  }
  List.Words[Index] = new (WordMemory) WordText;
  List.Definitions[Index] = new (DefinitionMemory) DefinitionText;
  return std::nullopt;
}

void AddMainSlot(MainList& List, int32_t Index, uint16_t AtWord, uint16_t AtDefinition,
                 uint16_t AtTables) {
  NewMainSlot(List, Index, AtWord, AtDefinition, AtTables, true);
}

// The load's view of the file: the reading rules of the list file, worked on
// the reader's buffered bytes a run at a time, remembering the last two bytes
// moved past, so the load knows how its data ends.
class ListReader {
 public:
  // A failed read ends the program when Fatal; otherwise it ends the data,
  // and Error tells it.
  ListReader(dos::TextReader& Reader, bool Fatal) : Reader_(Reader), Fatal_(Fatal) {}

  // The byte at the read position, or -1 at the physical end; once it is
  // found, the reader's buffer holds it.
  int Peek() {
    if (Reader_.Buffered().empty()) Searched_ = false;  // the buffer is filled anew
    int Byte = -1;
    if (Error_ != 0) [[unlikely]]
      return -1;
    if (const uint16_t Error = Reader_.Peek(Byte)) [[unlikely]] {
      if (Fatal_) Fail(Error, AtLoadRead);
      Error_ = Error;
      return -1;
    }
    return Byte;
  }
  uint16_t Error() const { return Error_; }
  bool AtEndOfData() {
    const int Byte = Peek();
    return Byte < 0 || Byte == EndOfFileMark;
  }
  // Takes at most N characters, stopping before a CR, a 1Ah or the end.
  template <int N>
  void ReadField(BoundedText<N>& Field) {
    Field.Len = 0;
    while (Field.Len < N) {
      if (Peek() < 0) return;
      const std::span<const uint8_t> Bytes = Reader_.Buffered();
      const size_t Room = std::min<size_t>(N - Field.Len, Bytes.size());
      const size_t Taken = std::min(Room, BeforeStop(Bytes));
      if (Field.Len == 0 && Bytes.size() >= N) {
        // The whole field's room in one copy of a known size, which the
        // compiler makes a few moves; the characters past Taken are not
        // the field's and stay unread.
        std::memcpy(Field.Chars, Bytes.data(), N);
      } else {
        std::memcpy(Field.Chars + Field.Len, Bytes.data(), Taken);
      }
      Field.Len = static_cast<uint8_t>(Field.Len + Taken);
      Pass(Bytes.first(Taken));
      if (Taken < Room) return;  // at a CR or a 1Ah
    }
  }
  // Moves past the rest of the line and its CR (and an LF right after it).
  void SkipLine() {
    for (;;) {
      if (Peek() < 0) return;
      const std::span<const uint8_t> Bytes = Reader_.Buffered();
      const size_t Before = BeforeStop(Bytes);
      if (Before == Bytes.size()) {
        Pass(Bytes);
      } else if (Bytes[Before] == EndOfFileMark) {
        Pass(Bytes.first(Before));
        return;
      } else {
        Pass(Bytes.first(Before + 1));  // the CR too
        break;
      }
    }
    if (Peek() == LF) Pass(Reader_.Buffered().first(1));
  }

  uint64_t Offset() const { return Reader_.Offset(); }
  bool EndsWithLineEnd() const { return DataEndsWithLineEnd(Offset(), BeforeLast_, Last_); }

 private:
  // The number of Bytes, the reader's buffered bytes, that come before the
  // first CR or 1Ah among them. A buffer is searched for either byte again
  // only once the read position has passed the one found, not at every field.
  size_t BeforeStop(std::span<const uint8_t> Bytes) {
    const uint8_t* From = Bytes.data();
    const uint8_t* End = From + Bytes.size();
    auto Find = [&](int Byte) {
      const void* At = std::memchr(From, Byte, Bytes.size());
      return At == nullptr ? End : static_cast<const uint8_t*>(At);
    };
    if (!Searched_) {
      NextCr_ = Find(CR);
      NextMark_ = Find(EndOfFileMark);
      Searched_ = true;
    } else {
      if (NextCr_ < From) NextCr_ = Find(CR);
      if (NextMark_ < From) NextMark_ = Find(EndOfFileMark);
    }
    return static_cast<size_t>(std::min(NextCr_, NextMark_) - From);
  }
  // Moves past Bytes, the first of the reader's buffered bytes.
  void Pass(std::span<const uint8_t> Bytes) {
    const size_t Count = Bytes.size();
    if (Count == 0) return;
    BeforeLast_ = Count >= 2 ? Bytes[Count - 2] : Last_;
    Last_ = Bytes[Count - 1];
    Reader_.Advance(static_cast<uint32_t>(Count));
  }

  dos::TextReader& Reader_;
  const bool Fatal_;
  uint16_t Error_ = 0;
  int BeforeLast_ = -1, Last_ = -1;
  // Where the buffer holds its next CR and its next 1Ah (its end for none),
  // once Searched_ says the buffer has been searched.
  bool Searched_ = false;
  const uint8_t* NextCr_ = nullptr;
  const uint8_t* NextMark_ = nullptr;
};

// Where a read of the list stands after its last whole entry.
struct ReadPoint {
  int32_t Count = 0;           // entries of the list
  uint64_t Offset = 0;         // the file's bytes behind them
  uint64_t LastLineStart = 0;  // where the last of them begins
  bool EndsWithLineEnd = true;
  bool Marked = false;  // the data ends at a 1Ah there
};

// Reads entries into List from entry Index on, to the end of the data,
// starting from Point (the state before entry Index). Holders that entry
// slots already have are used again. When Fatal a failure ends the program;
// otherwise it is returned, with Point at the last whole entry read. A
// fatal read (the load's) has no failure to come back from, so it keeps
// its point only at the end.
template <bool Fatal>
std::optional<Failure> ReadEntries(ListReader& Lines, MainList& List, int32_t Index,
                                   ReadPoint& Point) {
  const int32_t First = Index;
  uint64_t LineStart = Point.LastLineStart;
  while (!Lines.AtEndOfData()) {
    const uint64_t Start = Lines.Offset();
    const size_t Slot = static_cast<size_t>(Index);
    if (Slot >= List.Words.size() || Slot >= List.Definitions.size() ||
        List.Words[Slot] == nullptr || List.Definitions[Slot] == nullptr) {
      if (auto F = NewMainSlot(List, Index, AtLoadWordHolder, AtLoadDefinitionHolder, AtLoadTables,
                               Fatal))
        return F;
    }
    Lines.ReadField(*List.Words[Slot]);
    Lines.ReadField(*List.Definitions[Slot]);
    Lines.SkipLine();
    if (!Fatal) {
      if (Lines.Error() != 0) return Failure{Lines.Error(), AtLoadRead};
      Point = {Index, Lines.Offset(), Start, Lines.EndsWithLineEnd(), false};
    }
    LineStart = Start;
    ++Index;
  }
  if (Lines.Error() != 0) return Failure{Lines.Error(), AtLoadRead};
  // With no entry read, the data ends as it did before.
  if (Index > First) Point = {Index - 1, Lines.Offset(), LineStart, Lines.EndsWithLineEnd(), false};
  Point.Marked = Lines.Peek() == EndOfFileMark;
  if (Lines.Error() != 0) return Failure{Lines.Error(), AtLoadRead};
  return std::nullopt;
}

// Reads exactly Count bytes at Position.
uint16_t ReadAt(dos::Handle File, uint64_t Position, uint8_t* Buffer, uint32_t Count) {
  if (const uint16_t Error = dos::Seek(File, Position)) return Error;
  uint32_t Got = 0;
  if (const uint16_t Error = dos::Read(File, Buffer, Count, Got)) return Error;
  return Got == Count ? 0 : 100;  // the file is shorter than its size said
}

// Whether the last bytes of the data (the two before End.Offset) still end
// it the way End remembers, with a line end or without, and, when WithMark,
// a 1Ah still stands at End.Offset. The file is known to reach that far.
uint16_t EndBytesMatch(dos::Handle File, const DataEnd& End, bool WithMark, bool& Matches) {
  Matches = false;
  const uint32_t Before = End.Offset < 2 ? static_cast<uint32_t>(End.Offset) : 2;
  const uint32_t Count = Before + (WithMark ? 1 : 0);
  uint8_t Bytes[3] = {};
  if (Count > 0) {
    if (const uint16_t Error = ReadAt(File, End.Offset - Before, Bytes, Count)) return Error;
  }
  if (WithMark && Bytes[Before] != EndOfFileMark) return 0;
  const int Last = Before >= 1 ? Bytes[Before - 1] : -1;
  const int BeforeLast = Before >= 2 ? Bytes[Before - 2] : -1;
  Matches = DataEndsWithLineEnd(End.Offset, BeforeLast, Last) == End.EndsWithLineEnd;
  return 0;
}

// The remembered end still describes the file: its size fits, the mark
// stands where it stood, and the bytes before it end the same way.
std::optional<Failure> StillMatches(dos::Handle File, uint64_t Size, const DataEnd& End,
                                    bool& Matches) {
  Matches = false;
  if (End.Marked ? Size <= End.Offset : Size != End.Offset) return std::nullopt;
  if (const uint16_t Error = EndBytesMatch(File, End, End.Marked, Matches))
    return Failure{Error, AtAppendCheck};
  return std::nullopt;
}

// The file still holds the data that a list was read from, as far as its end
// can tell: the file reaches that end, and the bytes before it end the way
// they did. A 1Ah that stood there may be gone: an append writes over it.
bool EndStillStands(dos::Handle File, uint64_t Size, const DataEnd& End) {
  bool Matches = false;
  return Size >= End.Offset && EndBytesMatch(File, End, false, Matches) == 0 && Matches;
}

// Finds the end of the data of a file that changed since it was last seen.
std::optional<Failure> Rescan(dos::Handle File, uint64_t Size, DataEnd& End) {
  End = DataEnd{true, Size, false, true};
  if (const uint16_t Error = dos::Seek(File, 0)) return Failure{Error, AtAppendScan};
  uint8_t Buffer[4096];
  uint64_t Position = 0;
  int BeforeLast = -1, Last = -1;
  while (Position < Size) {
    uint32_t Got = 0;
    if (const uint16_t Error = dos::Read(File, Buffer, sizeof Buffer, Got))
      return Failure{Error, AtAppendScan};
    if (Got == 0) break;
    for (uint32_t i = 0; i < Got; ++i, ++Position) {
      if (Buffer[i] == EndOfFileMark) {
        End.Offset = Position;
        End.Marked = true;
        End.EndsWithLineEnd = DataEndsWithLineEnd(Position, BeforeLast, Last);
        return std::nullopt;
      }
      BeforeLast = Last;
      Last = Buffer[i];
    }
  }
  End.Offset = Position;
  End.EndsWithLineEnd = DataEndsWithLineEnd(Position, BeforeLast, Last);
  return std::nullopt;
}

// Puts the file back as it was: the bytes that stood at From written back
// over what the append wrote, then the file cut after them. When they cannot
// be written back, the file is cut at From, so that the list still reads as
// it did. Best effort: the failure that led here is the one reported.
void Restore(dos::Handle File, uint64_t From, const std::string& Tail) {
  if (dos::Seek(File, From) != 0) return;
  uint32_t Put = 0;
  const bool TailBack =
      Tail.empty() || dos::Write(File, Tail.data(), static_cast<uint32_t>(Tail.size()), Put) == 0;
  if (dos::Seek(File, TailBack ? From + Tail.size() : From) != 0) return;
  if (dos::Truncate(File) != 0) return;
  dos::Commit(File);
}

// Pending entry K as one line of the file, after `Before` (a line end that
// ends the file's last line, or nothing). Each line goes to the file in one
// write, whole, so that a program killed during a save leaves whole lines.
uint16_t WriteEntry(dos::TextWriter& Writer, const PendingList& Pending, int K,
                    std::string_view Before) {
  char Line[2 + WordWidth + DefinitionWidth + 2];
  size_t Length = 0;
  for (const std::string_view Part :
       {Before, Pending.NewWords[K]->view(), Pending.NewDefinitions[K]->view(),
        std::string_view("\r\n")}) {
    Part.copy(Line + Length, Part.size());
    Length += Part.size();
  }
  return Writer.WriteWhole(std::string_view(Line, Length));
}

// Entries First..Last, each line whole, after a line end where the data
// does not end with one; then what the writer holds goes to the file.
uint16_t WriteBatch(dos::TextWriter& Writer, const PendingList& Pending, int First, int Last,
                    const DataEnd& End) {
  for (int K = First; K <= Last; ++K) {
    const std::string_view Before = K == First && !End.EndsWithLineEnd ? "\r\n" : "";
    if (const uint16_t Error = WriteEntry(Writer, Pending, K, Before)) return Error;
  }
  return Writer.Flush();
}

// Whether anything but 1Ah bytes follows the mark at From (a run of marks
// alone is cut off by the append; text is kept behind the new lines).
std::optional<Failure> TailHasText(dos::Handle File, uint64_t From, uint64_t Size, bool& HasText) {
  HasText = false;
  if (const uint16_t Error = dos::Seek(File, From)) return Failure{Error, AtAppendTail};
  uint8_t Buffer[4096];
  for (uint64_t Position = From; Position < Size;) {
    uint32_t Got = 0;
    if (const uint16_t Error = dos::Read(File, Buffer, sizeof Buffer, Got))
      return Failure{Error, AtAppendTail};
    if (Got == 0) break;
    for (uint32_t i = 0; i < Got; ++i) {
      if (Buffer[i] != EndOfFileMark) {
        HasText = true;
        return std::nullopt;
      }
    }
    Position += Got;
  }
  return std::nullopt;
}

// The bytes that entries First..Last add: their lines, and a line end first
// when the data does not end with one.
uint64_t BatchBytes(const PendingList& Pending, int First, int Last, const DataEnd& End) {
  uint64_t Added = End.EndsWithLineEnd ? 0 : 2;
  for (int K = First; K <= Last; ++K)
    Added += Pending.NewWords[K]->Len + Pending.NewDefinitions[K]->Len + 2;
  return Added;
}

// Copies bytes From..To of File to the end of Into; Offset tells which side
// failed.
uint16_t CopyBytes(dos::Handle File, uint64_t From, uint64_t To, dos::Handle Into,
                   uint16_t& Offset) {
  Offset = AtRewriteCopy;
  if (const uint16_t Error = dos::Seek(File, From)) return Error;
  uint8_t Buffer[64 * 1024];
  for (uint64_t Position = From; Position < To;) {
    const uint32_t Want = static_cast<uint32_t>(std::min<uint64_t>(sizeof Buffer, To - Position));
    uint32_t Got = 0;
    if (const uint16_t Error = dos::Read(File, Buffer, Want, Got)) return Error;
    if (Got < Want) return 100;  // the file is shorter than its size said
    uint32_t Put = 0;
    Offset = AtRewriteWrite;
    if (const uint16_t Error = dos::Write(Into, Buffer, Got, Put)) return Error;
    Offset = AtRewriteCopy;
    Position += Got;
  }
  return 0;
}

// The data ends at a mark that other text follows, so the batch must go
// between them and that text must move: written in place, a program killed
// meanwhile would leave old lines overwritten. Instead the new content (the
// data, the batch, the mark and what follows it) goes into a replacement
// beside the list, reaches the disk, and takes the list's place in one
// rename; until then the list is untouched, and a failure only discards the
// replacement. The list's handle File is closed either way.
std::optional<Failure> RewriteAroundTail(const std::string& Name, dos::Handle File, uint64_t Size,
                                         const DataEnd& End, const PendingList& Pending, int First,
                                         int Last) {
  dos::Handle New = dos::NoHandle;
  auto Abandon = [&](Failure F) {
    if (New != dos::NoHandle) dos::Discard(New);
    if (File != dos::NoHandle) dos::Close(File);
    return F;
  };
  if (const uint16_t Error = dos::CreateReplacement(Name, New))
    return Abandon({Error, AtRewriteCreate});
  uint16_t Offset = 0;
  if (const uint16_t Error = CopyBytes(File, 0, End.Offset, New, Offset))
    return Abandon({Error, Offset});
  dos::TextWriter Writer(New);
  if (const uint16_t Error = WriteBatch(Writer, Pending, First, Last, End))
    return Abandon({Error, AtRewriteWrite});
  if (const uint16_t Error = CopyBytes(File, End.Offset, Size, New, Offset))
    return Abandon({Error, Offset});
  if (const uint16_t Error = dos::Commit(New)) return Abandon({Error, AtRewriteCommit});
  const dos::Handle Replacement = New;
  New = dos::NoHandle;
  // The list's handle, and the append's lock with it, goes only once the
  // new file has the name: another instance that waited for the lock then
  // finds the new file there and opens it again.
  if (const uint16_t Error = dos::Replace(Replacement, File))
    return Abandon({Error, AtRewriteReplace});
  return std::nullopt;
}

}  // namespace

std::optional<AppendFailure> ListFile::Append(const PendingList& Pending, int First, int Last) {
  if (First > Last) return std::nullopt;
  dos::Handle File = dos::NoHandle;
  auto Abandon = [&](Failure F) {
    dos::Close(File);
    return F;
  };
  // A file that another program replaced while this append waited for its
  // lock is no longer the list: the append opens the list again.
  for (int Tries = 1;; ++Tries) {
    if (const uint16_t Error = dos::Open(Name_, dos::Access::ReadWrite, File))
      return Failure{Error, AtAppendOpen};
    bool Replaced = false;
    if (auto F = TakeFile(File, Replaced)) return Abandon(*F);
    if (!Replaced) break;
    if (Tries == MaxOpens) return Abandon({LockViolation, AtAppendLook});
    dos::Close(File);
  }

  uint64_t Size = 0;
  if (const uint16_t Error = dos::Size(File, Size)) return Abandon({Error, AtAppendSize});
  DataEnd End = End_;
  bool Matches = false;
  if (End.Known) {
    if (auto F = StillMatches(File, Size, End, Matches)) return Abandon(*F);
  }
  if (!Matches) {
    if (auto F = Rescan(File, Size, End)) return Abandon(*F);
  }

  // What follows the mark: text is kept behind the new entries, which takes
  // a new file; a run of marks is cut off.
  std::string Tail;
  if (End.Marked) {
    bool HasText = false;
    if (auto F = TailHasText(File, End.Offset, Size, HasText)) return Abandon(*F);
    if (HasText) {
      if (auto F = RewriteAroundTail(Name_, File, Size, End, Pending, First, Last)) return F;
      End.Offset += BatchBytes(Pending, First, Last, End);
      End.EndsWithLineEnd = true;
      End_ = End;
      return std::nullopt;
    }
    // A run of marks, which the new lines write over: kept to be written
    // back should the append fail.
    try {
      Tail.assign(static_cast<size_t>(Size - End.Offset), static_cast<char>(EndOfFileMark));
    } catch (const std::bad_alloc&) {
      return Abandon({NoMemory, AtAppendMemory});
    }
  }

  // From here on the file changes, only by the writer's writes until they
  // are all done: a failure puts back what they changed. A write that fails
  // before anything reached the file leaves nothing to put back, even when
  // writing fails for good.
  dos::TextWriter Writer(File);
  auto Undo = [&](Failure F) {
    if (Writer.written() > 0) Restore(File, End.Offset, Tail);
    return Abandon(F);
  };
  if (const uint16_t Error = dos::Seek(File, End.Offset)) return Abandon({Error, AtAppendCut});
  const uint64_t Added = BatchBytes(Pending, First, Last, End);
  if (const uint16_t Error = WriteBatch(Writer, Pending, First, Last, End))
    return Undo({Error, AtAppendWrite});
  // The new lines stand over the run of marks; what is left of it goes.
  if (End.Marked && End.Offset + Added < Size) {
    if (const uint16_t Error = dos::Truncate(File)) return Undo({Error, AtAppendCut});
  }
  if (const uint16_t Error = dos::Commit(File)) return Undo({Error, AtAppendCommit});
  // The file as this append leaves it, so that the next look does not take
  // the batch for lines of another program.
  dos::FileStamp Saved;
  if (const uint16_t Error = dos::Stamp(File, Saved)) return Undo({Error, AtAppendStamp});
  if (const uint16_t Error = dos::Close(File)) {
    // The handle is gone: put the file back through a new one.
    dos::Handle Again = dos::NoHandle;
    if (dos::Open(Name_, dos::Access::ReadWrite, Again) == 0) {
      Restore(Again, End.Offset, Tail);
      dos::Close(Again);
    }
    return Failure{Error, AtAppendClose};
  }

  End.Offset += Added;
  End.Marked = false;
  End.EndsWithLineEnd = true;
  End_ = End;
  // The list stays as it was read until the merge adds the batch; entries
  // appended after the batch are read from its end on.
  Stamp_ = Saved;
  Stamped_ = List_ != nullptr;
  return std::nullopt;
}

std::optional<AppendFailure> ListFile::TakeFile(dos::Handle File, bool& Replaced) {
  // Other instances of the program wait here for this append to end, as it
  // waits for theirs; without locks on this file system nobody locks.
  const uint16_t Locked = dos::Lock(File);
  if (Locked != 0 && Locked != NoLocking) return Failure{Locked, AtAppendLock};
  dos::FileStamp Now, Named;
  if (const uint16_t Error = dos::Stamp(File, Now)) return Failure{Error, AtAppendLook};
  if (const uint16_t Error = dos::Stamp(Name_, Named)) return Failure{Error, AtAppendLook};
  Replaced = Now.device != Named.device || Now.inode != Named.inode;
  if (Replaced || List_ == nullptr) return std::nullopt;  // nothing loaded to keep up with
  if (Stamped_ && Now == Stamp_) return std::nullopt;
  // Under this handle's lock: a reader of its own, which takes none.
  dos::TextReader Reader;
  if (const uint16_t Error = Reader.Open(TrueName_)) return Failure{Error, AtAppendCatchUp};
  std::optional<Failure> F = ReadChanges(Reader);
  Reader.Close();
  if (F) return Failure{F->Code, AtAppendCatchUp};
  return std::nullopt;
}

std::optional<AppendFailure> ListFile::ReadChanges(dos::TextReader& Reader) {
  MainList& List = *List_;
  dos::FileStamp Opened;
  if (const uint16_t Error = dos::Stamp(Reader.handle(), Opened))
    return Failure{Error, AtLoadStamp};
  const bool SameFile = Stamped_ && Opened.device == Stamp_.device &&
                        Opened.inode == Stamp_.inode &&
                        EndStillStands(Reader.handle(), Opened.size, End_);
  // Where to read on from: after the last entry, or at its start when its
  // line had no end (what follows may be the rest of it); from the start of
  // another file.
  ReadPoint Point;
  int32_t Index = 1;
  if (SameFile && End_.EndsWithLineEnd) {
    Point = {List.ListCount, End_.Offset, LastLineStart_, true, End_.Marked};
    Index = List.ListCount + 1;
  } else if (SameFile && List.ListCount > 0) {
    Point = {List.ListCount - 1, LastLineStart_, 0, true, false};
    Index = List.ListCount;
  }
  if (const uint16_t Error = Reader.Seek(Point.Offset)) return Failure{Error, AtLoadRead};
  ListReader Lines(Reader, false);
  std::optional<Failure> F = ReadEntries<false>(Lines, List, Index, Point);
  List.ListCount = Point.Count;
  End_ = DataEnd{true, Point.Offset, Point.Marked, Point.EndsWithLineEnd};
  LastLineStart_ = Point.LastLineStart;
  // After a failure the next look reads on from the last whole entry.
  Stamp_ = Opened;
  Stamped_ = !F;
  return F;
}

void ListFile::Follow() {
  if (List_ == nullptr) return;
  dos::FileStamp Now;
  if (dos::Stamp(TrueName_, Now) == 0 && Stamped_ && Now == Stamp_) return;
  // Changed, gone, or not known: the name may now be spelt otherwise.
  std::string Found;
  if (dos::TrueName(Name_, Found) == 0) TrueName_ = Found;
  dos::TextReader Reader;
  if (Reader.Open(TrueName_) != 0) return;  // the list stays as it is
  // An append in progress is waited for; one that keeps the file for the
  // whole wait is not, and nobody's lines are torn by it.
  dos::Lock(Reader.handle());
  ReadChanges(Reader);
  Reader.Close();
}

MainList::MainList() : Words(1, nullptr), Definitions(1, nullptr) {
  Words.reserve(MaxListEntries + 1);
  Definitions.reserve(MaxListEntries + 1);
}

// One line at a time from a buffer of its own: this runs when memory may be
// gone.
void WriteUnsaved(const PendingList& Pending, int First, int Last) {
  for (int K = First; K <= Last; ++K) {
    char Line[WordWidth + DefinitionWidth + 2];
    const std::string_view Word = Pending.NewWords[K]->view();
    const std::string_view Definition = Pending.NewDefinitions[K]->view();
    Word.copy(Line, Word.size());
    std::memset(Line + Word.size(), ' ', WordWidth - Word.size());
    Definition.copy(Line + WordWidth, Definition.size());
    std::memcpy(Line + WordWidth + Definition.size(), "\r\n", 2);
    pc::StdErr(std::string_view(Line, WordWidth + Definition.size() + 2));
  }
}

void MergeBatch(MainList& List, PendingList& Pending) {
  for (int K = 1; K <= Pending.PendingCount; ++K) {
    const int32_t Index = List.ListCount + K;
    AddMainSlot(List, Index, AtMergeWordHolder, AtMergeDefinitionHolder, AtMergeTables);
    *List.Words[Index] = *Pending.NewWords[K];
    *List.Definitions[Index] = *Pending.NewDefinitions[K];
  }
  List.ListCount += Pending.PendingCount;
  Pending.PendingCount = 0;
  Pending.PendingInFile = 0;
}

bool ListFile::Load(MainList& List) {
  dos::TextReader Reader;
  if (const uint16_t Error = Reader.Open(Name_)) {
    OpenError_ = Error;
    return false;
  }
  // Waits for an append in progress, so that no batch is read half; one that
  // keeps the file for the whole wait is not waited for any longer.
  const uint16_t Locked = dos::Lock(Reader.handle());
  if (Locked != 0 && Locked != NoLocking && Locked != LockViolation) Fail(Locked, AtLoadLock);
  ListReader Lines(Reader, true);
  ReadPoint Point;
  ReadEntries<true>(Lines, List, 1, Point);
  List.ListCount = Point.Count;
  End_ = DataEnd{true, Point.Offset, Point.Marked, Point.EndsWithLineEnd};
  LastLineStart_ = Point.LastLineStart;
  if (const uint16_t Error = dos::Stamp(Reader.handle(), Stamp_)) Fail(Error, AtLoadStamp);
  if (const uint16_t Error = dos::TrueName(Name_, TrueName_)) Fail(Error, AtLoadStamp);
  if (const uint16_t Error = Reader.Close()) Fail(Error, AtLoadClose);
  List_ = &List;
  Stamped_ = true;
  return true;
}

void AllocatePending(PendingList& Pending) {
  for (int K = 1; K <= MaxPending; ++K) {
    Pending.NewWords[K] = NewHolder<WordText>(AtPendingWordHolder);
    Pending.NewDefinitions[K] = NewHolder<DefinitionText>(AtPendingDefinitionHolder);
  }
}

void AppendBatch(ListFile& File, PendingList& Pending) {
  if (auto F = File.Append(Pending, 1, Pending.PendingCount)) {
    pc::ReportRunError(F->Code, Location(F->Offset));
    WriteUnsaved(Pending, 1, Pending.PendingCount);
    pc::Halt(F->Code, pc::EndKind::kRunError);
  }
  Pending.PendingInFile = Pending.PendingCount;
}

}  // namespace entry
