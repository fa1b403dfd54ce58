// The list file: the load at start-up, the pending holders, the append of a
// batch and the merge of a saved batch into the main list.
//
// The file is appended to, in place, except where text follows the data's
// end-of-file mark: then the new content replaces the file in one rename. An
// append that fails puts the file back as it was before the append began.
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
constexpr uint16_t AtRewriteClose = 0x0315;  // the list's own handle
constexpr uint16_t AtRewriteReplace = 0x0316;
constexpr uint16_t AtMergeWordHolder = 0x0401;
constexpr uint16_t AtMergeDefinitionHolder = 0x0402;
constexpr uint16_t AtMergeTables = 0x0403;

constexpr uint16_t NoMemory = 203;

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
// grows the tables to hold it.
void AddMainSlot(MainList& List, int32_t Index, uint16_t AtWord, uint16_t AtDefinition,
                 uint16_t AtTables) {
  WordText* Word = NewHolder<WordText>(AtWord);
  DefinitionText* Definition = NewHolder<DefinitionText>(AtDefinition);
  try {
    GrowToHold(List.Words, Index);
    GrowToHold(List.Definitions, Index);
  } catch (const std::bad_alloc&) {
    Fail(NoMemory, AtTables);
  }
  List.Words[Index] = Word;
  List.Definitions[Index] = Definition;
}

// The load's view of the file: the reading rules of the list file, worked on
// the reader's buffered bytes a run at a time, remembering the last two bytes
// moved past, so the load knows how its data ends.
class ListReader {
 public:
  explicit ListReader(dos::TextReader& Reader) : Reader_(Reader) {}

  // The byte at the read position, or -1 at the physical end; once it is
  // found, the reader's buffer holds it.
  int Peek() {
    if (Reader_.Buffered().empty()) Searched_ = false;  // the buffer is filled anew
    int Byte = -1;
    if (const uint16_t Error = Reader_.Peek(Byte)) Fail(Error, AtLoadRead);
    return Byte;
  }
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
      std::memcpy(Field.Chars + Field.Len, Bytes.data(), Taken);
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
  int BeforeLast_ = -1, Last_ = -1;
  // Where the buffer holds its next CR and its next 1Ah (its end for none),
  // once Searched_ says the buffer has been searched.
  bool Searched_ = false;
  const uint8_t* NextCr_ = nullptr;
  const uint8_t* NextMark_ = nullptr;
};

// Reads exactly Count bytes at Position.
uint16_t ReadAt(dos::Handle File, uint64_t Position, uint8_t* Buffer, uint32_t Count) {
  if (const uint16_t Error = dos::Seek(File, Position)) return Error;
  uint32_t Got = 0;
  if (const uint16_t Error = dos::Read(File, Buffer, Count, Got)) return Error;
  return Got == Count ? 0 : 100;  // the file is shorter than its size said
}

// The remembered end still describes the file: its size fits, the mark
// stands where it stood, and the bytes before it end the same way.
std::optional<Failure> StillMatches(dos::Handle File, uint64_t Size, const DataEnd& End,
                                    bool& Matches) {
  Matches = false;
  if (End.Marked ? Size <= End.Offset : Size != End.Offset) return std::nullopt;
  const uint32_t Before = End.Offset < 2 ? static_cast<uint32_t>(End.Offset) : 2;
  const uint32_t Count = Before + (End.Marked ? 1 : 0);
  uint8_t Bytes[3] = {};
  if (Count > 0) {
    if (const uint16_t Error = ReadAt(File, End.Offset - Before, Bytes, Count))
      return Failure{Error, AtAppendCheck};
  }
  if (End.Marked && Bytes[Before] != EndOfFileMark) return std::nullopt;
  const int Last = Before >= 1 ? Bytes[Before - 1] : -1;
  const int BeforeLast = Before >= 2 ? Bytes[Before - 2] : -1;
  Matches = DataEndsWithLineEnd(End.Offset, BeforeLast, Last) == End.EndsWithLineEnd;
  return std::nullopt;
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
  for (int K = First; K <= Last; ++K) {
    const std::string_view Before = K == First && !End.EndsWithLineEnd ? "\r\n" : "";
    if (const uint16_t Error = WriteEntry(Writer, Pending, K, Before))
      return Abandon({Error, AtRewriteWrite});
  }
  if (const uint16_t Error = Writer.Flush()) return Abandon({Error, AtRewriteWrite});
  if (const uint16_t Error = CopyBytes(File, End.Offset, Size, New, Offset))
    return Abandon({Error, Offset});
  if (const uint16_t Error = dos::Commit(New)) return Abandon({Error, AtRewriteCommit});
  const dos::Handle List = File;
  File = dos::NoHandle;
  if (const uint16_t Error = dos::Close(List)) return Abandon({Error, AtRewriteClose});
  const dos::Handle Replacement = New;
  New = dos::NoHandle;
  if (const uint16_t Error = dos::Replace(Replacement)) return Abandon({Error, AtRewriteReplace});
  return std::nullopt;
}

}  // namespace

std::optional<AppendFailure> ListFile::Append(const PendingList& Pending, int First, int Last) {
  if (First > Last) return std::nullopt;
  dos::Handle File = dos::NoHandle;
  if (const uint16_t Error = dos::Open(Name_, dos::Access::ReadWrite, File))
    return Failure{Error, AtAppendOpen};
  auto Abandon = [&](Failure F) {
    dos::Close(File);
    return F;
  };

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
  for (int K = First; K <= Last; ++K) {
    const std::string_view Before = K == First && !End.EndsWithLineEnd ? "\r\n" : "";
    if (const uint16_t Error = WriteEntry(Writer, Pending, K, Before))
      return Undo({Error, AtAppendWrite});
  }
  if (const uint16_t Error = Writer.Flush()) return Undo({Error, AtAppendWrite});
  // The new lines stand over the run of marks; what is left of it goes.
  if (End.Marked && End.Offset + Added < Size) {
    if (const uint16_t Error = dos::Truncate(File)) return Undo({Error, AtAppendCut});
  }
  if (const uint16_t Error = dos::Commit(File)) return Undo({Error, AtAppendCommit});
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
  return std::nullopt;
}

namespace {}  // namespace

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
  if (Reader.Open(Name_) != 0) return false;
  ListReader Lines(Reader);
  int32_t I = 1;
  while (!Lines.AtEndOfData()) {
    AddMainSlot(List, I, AtLoadWordHolder, AtLoadDefinitionHolder, AtLoadTables);
    Lines.ReadField(*List.Words[I]);
    Lines.ReadField(*List.Definitions[I]);
    Lines.SkipLine();
    ++I;
  }
  List.ListCount = I - 1;
  End_.Known = true;
  End_.Offset = Lines.Offset();
  End_.Marked = Lines.Peek() == EndOfFileMark;
  End_.EndsWithLineEnd = Lines.EndsWithLineEnd();
  if (const uint16_t Error = Reader.Close()) Fail(Error, AtLoadClose);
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
