#include "entry/list_append.h"

#include <algorithm>
#include <new>
#include <string_view>

#include "entry/list_errors.h"
#include "entry/text.h"
#include "pc/dos_text.h"
#include "pc/machine.h"

namespace entry {

namespace dos = pc::dos;

namespace {

// The opens an append makes of a list that others keep replacing (each of
// their saves that moves text after the mark renames a new file over it).
constexpr int MaxOpens = 50;

constexpr int CR = 0x0D;
constexpr int LF = 0x0A;

// The line end of the new lines: the kind the file's lines already end with.
std::string_view LineEndOf(const DataEnd& End) {
  return End.LfLines ? "\n" : "\r\n";
}

// The remembered end still describes the file: its size fits, the mark
// stands where it stood, and the bytes before it end the same way.
std::optional<ListFailure> StillMatches(dos::Handle File, uint64_t Size, const DataEnd& End,
                                        bool& Matches) {
  Matches = false;
  if (End.Marked ? Size <= End.Offset : Size != End.Offset) return std::nullopt;
  if (const uint16_t Error = EndBytesMatch(File, End, End.Marked, Matches))
    return ListFailure{Error, at::AppendCheck};
  return std::nullopt;
}

// Finds the end of the data of a file that changed since it was last seen.
std::optional<ListFailure> Rescan(dos::Handle File, uint64_t Size, DataEnd& End) {
  End = DataEnd{true, Size, false, true};
  if (const uint16_t Error = dos::Seek(File, 0)) return ListFailure{Error, at::AppendScan};
  uint8_t Buffer[4096];
  uint64_t Position = 0;
  int Last = -1;
  bool LfLines = false;
  while (Position < Size) {
    uint32_t Got = 0;
    if (const uint16_t Error = dos::Read(File, Buffer, sizeof Buffer, Got))
      return ListFailure{Error, at::AppendScan};
    if (Got == 0) break;
    for (uint32_t i = 0; i < Got; ++i, ++Position) {
      if (Buffer[i] == EndOfFileMark) {
        End.Offset = Position;
        End.Marked = true;
        End.EndsWithLineEnd = DataEndsWithLineEnd(Position, Last);
        End.LfLines = LfLines;
        return std::nullopt;
      }
      if (Buffer[i] == LF) LfLines = Last != CR;
      if (Buffer[i] == CR) LfLines = false;
      Last = Buffer[i];
    }
  }
  End.Offset = Position;
  End.EndsWithLineEnd = DataEndsWithLineEnd(Position, Last);
  End.LfLines = LfLines;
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

// Entry K of the batch as one line of the file, after `Before` (a line end
// that ends the file's last line, or nothing). Each line goes to the file in
// one write, whole, so that a program killed during a save leaves whole lines.
uint16_t WriteEntry(dos::TextWriter& Writer, const NewEntries& Batch, size_t K,
                    std::string_view Before, std::string_view LineEnd) {
  char Line[2 + WordWidth + DefinitionWidth + 2];
  size_t Length = 0;
  for (const std::string_view Part :
       {Before, Batch.Word(K).view(), Batch.Definition(K).view(), LineEnd}) {
    Part.copy(Line + Length, Part.size());
    Length += Part.size();
  }
  return Writer.WriteWhole(std::string_view(Line, Length));
}

// The batch's entries, each line whole and ended as the file's lines end,
// after a line end of that kind where the data does not end with one; then
// what the writer holds goes to the file.
uint16_t WriteBatch(dos::TextWriter& Writer, const NewEntries& Batch, const DataEnd& End) {
  const std::string_view LineEnd = LineEndOf(End);
  for (size_t K = 0; K < Batch.Count(); ++K) {
    const std::string_view Before = K == 0 && !End.EndsWithLineEnd ? LineEnd : "";
    if (const uint16_t Error = WriteEntry(Writer, Batch, K, Before, LineEnd)) return Error;
  }
  return Writer.Flush();
}

// Whether anything but 1Ah bytes follows the mark at From (a run of marks
// alone is cut off by the append; text is kept behind the new lines).
std::optional<ListFailure> TailHasText(dos::Handle File, uint64_t From, uint64_t Size,
                                       bool& HasText) {
  HasText = false;
  if (const uint16_t Error = dos::Seek(File, From)) return ListFailure{Error, at::AppendTail};
  uint8_t Buffer[4096];
  for (uint64_t Position = From; Position < Size;) {
    uint32_t Got = 0;
    if (const uint16_t Error = dos::Read(File, Buffer, sizeof Buffer, Got))
      return ListFailure{Error, at::AppendTail};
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

// The bytes that the batch adds: its lines, and a line end first when the
// data does not end with one; each line end of the file's kind.
uint64_t BatchBytes(const NewEntries& Batch, const DataEnd& End) {
  const uint64_t LineEnd = LineEndOf(End).size();
  uint64_t Added = End.EndsWithLineEnd ? 0 : LineEnd;
  for (size_t K = 0; K < Batch.Count(); ++K)
    Added += Batch.Word(K).Len + Batch.Definition(K).Len + LineEnd;
  return Added;
}

// Copies bytes From..To of File to the end of Into; Offset tells which side
// failed.
uint16_t CopyBytes(dos::Handle File, uint64_t From, uint64_t To, dos::Handle Into,
                   uint16_t& Offset) {
  Offset = at::RewriteCopy;
  if (const uint16_t Error = dos::Seek(File, From)) return Error;
  uint8_t Buffer[64 * 1024];
  for (uint64_t Position = From; Position < To;) {
    const uint32_t Want = static_cast<uint32_t>(std::min<uint64_t>(sizeof Buffer, To - Position));
    uint32_t Got = 0;
    if (const uint16_t Error = dos::Read(File, Buffer, Want, Got)) return Error;
    if (Got < Want) return dos::ReadPastEnd;  // the file is shorter than its size said
    uint32_t Put = 0;
    Offset = at::RewriteWrite;
    if (const uint16_t Error = dos::Write(Into, Buffer, Got, Put)) return Error;
    Offset = at::RewriteCopy;
    Position += Got;
  }
  return 0;
}

// One append, step by step. The handle of the list file, and its lock, is
// the transaction's from the open to the close; a step that fails leaves it
// to the destructor.
class Transaction {
 public:
  Transaction(const AppendTarget& Target, const NewEntries& Batch)
      : Target_(Target), Batch_(Batch) {}
  ~Transaction() {
    if (File_ != dos::NoHandle) dos::Close(File_);
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  std::optional<ListFailure> Run() {
    if (auto F = OpenLocked()) return F;
    if (auto F = FindDataEnd()) return F;
    bool HasText = false;
    if (End_.Marked) {
      if (auto F = TailHasText(File_, End_.Offset, Size_, HasText)) return F;
    }
    if (HasText) return RewriteAroundTail();
    return WriteInPlace();
  }

 private:
  // Opens the file the name leads to, locks it, and takes in what others
  // appended since the list was read. A file that another program replaced
  // while this append waited for its lock is no longer the list: the append
  // opens the list again.
  std::optional<ListFailure> OpenLocked() {
    for (int Tries = 1;; ++Tries) {
      if (const uint16_t Error = dos::Open(Target_.Name, dos::Access::ReadWrite, File_))
        return ListFailure{Error, at::AppendOpen};
      bool Replaced = false;
      if (auto F = TakeFile(Replaced)) return F;
      if (!Replaced) {
        // Under the lock of the file at the name no other save is writing a
        // replacement of it: one that is there was left by a save killed
        // during a rewrite.
        if (Locked_) dos::RemoveLeftoverReplacements(Target_.Name);
        return std::nullopt;
      }
      if (Tries == MaxOpens) return ListFailure{dos::LockViolation, at::AppendLook};
      dos::Close(File_);
      File_ = dos::NoHandle;
    }
  }

  // Locks the file behind the handle and joins to the list what others
  // appended since the last read; Replaced when the name no longer leads to
  // the file the handle has (it was replaced meanwhile).
  std::optional<ListFailure> TakeFile(bool& Replaced) {
    // Other instances of the program wait here for this append to end, as it
    // waits for theirs; without locks on this file system nobody locks.
    const uint16_t Locked = dos::Lock(File_);
    if (Locked != 0 && Locked != dos::InvalidFunction) return ListFailure{Locked, at::AppendLock};
    Locked_ = Locked == 0;
    dos::FileStamp Now, Named;
    if (const uint16_t Error = dos::Stamp(File_, Now)) return ListFailure{Error, at::AppendLook};
    if (const uint16_t Error = dos::Stamp(Target_.Name, Named))
      return ListFailure{Error, at::AppendLook};
    Replaced = Now.device != Named.device || Now.inode != Named.inode;
    if (Replaced || Target_.List == nullptr) return std::nullopt;  // nothing loaded to keep up with
    ReadState& State = Target_.State;
    if (State.Stamped && Now == State.Stamp) return std::nullopt;
    // Under this handle's lock: a reader of its own, which takes none.
    dos::TextReader Reader;
    if (const uint16_t Error = Reader.Open(Target_.TrueName))
      return ListFailure{Error, at::AppendCatchUp};
    std::optional<ListFailure> F = ReadChanges(Reader, *Target_.List, State);
    Reader.Close();
    if (F) return ListFailure{F->Code, at::AppendCatchUp};
    return std::nullopt;
  }

  // The file's size and where its data ends: where it was last seen to end,
  // when the file still matches that, else found afresh.
  std::optional<ListFailure> FindDataEnd() {
    if (const uint16_t Error = dos::Size(File_, Size_)) return ListFailure{Error, at::AppendSize};
    End_ = Target_.State.End;
    bool Matches = false;
    if (End_.Known) {
      if (auto F = StillMatches(File_, Size_, End_, Matches)) return F;
    }
    if (!Matches) return Rescan(File_, Size_, End_);
    return std::nullopt;
  }

  // The data ends at a mark that other text follows, so the batch must go
  // between them and that text must move: written in place, a program killed
  // meanwhile would leave old lines overwritten. Instead the new content (the
  // data, the batch, the mark and what follows it) goes into a replacement
  // beside the list, reaches the disk, and takes the list's place in one
  // rename; until then the list is untouched, and a failure only discards the
  // replacement. The list's handle File is closed either way.
  std::optional<ListFailure> RewriteAroundTail() {
    dos::Handle New = dos::NoHandle;
    auto Abandon = [&](ListFailure F) {
      if (New != dos::NoHandle) dos::Discard(New);
      return F;
    };
    if (const uint16_t Error = dos::CreateReplacement(Target_.Name, New))
      return Abandon({Error, at::RewriteCreate});
    uint16_t Offset = 0;
    if (const uint16_t Error = CopyBytes(File_, 0, End_.Offset, New, Offset))
      return Abandon({Error, Offset});
    dos::TextWriter Writer(New);
    if (const uint16_t Error = WriteBatch(Writer, Batch_, End_))
      return Abandon({Error, at::RewriteWrite});
    if (const uint16_t Error = CopyBytes(File_, End_.Offset, Size_, New, Offset))
      return Abandon({Error, Offset});
    if (const uint16_t Error = dos::Commit(New)) return Abandon({Error, at::RewriteCommit});
    // The list's handle, and the append's lock with it, goes only once the
    // new file has the name: another instance that waited for the lock then
    // finds the new file there and opens it again.
    if (const uint16_t Error = dos::Replace(New, File_))
      return ListFailure{Error, at::RewriteReplace};
    File_ = dos::NoHandle;  // closed once the new file had the name
    End_.Offset += BatchBytes(Batch_, End_);
    End_.EndsWithLineEnd = true;
    Target_.State.End = End_;
    return std::nullopt;
  }

  // The batch written at the end of the data, over a run of end-of-file
  // marks that ends it; then committed and closed. From the first write on
  // the file changes only by the writer's writes until they are all done,
  // and a failure puts back what they changed.
  std::optional<ListFailure> WriteInPlace() {
    // A run of marks, which the new lines write over: kept to be written
    // back should the append fail.
    try {
      if (End_.Marked) Marks_.assign(static_cast<size_t>(Size_ - End_.Offset), EndOfFileMark);
    } catch (const std::bad_alloc&) {
      return ListFailure{pc::HeapOverflow, at::AppendMemory};
    }
    if (const uint16_t Error = dos::Seek(File_, End_.Offset))
      return ListFailure{Error, at::AppendCut};
    dos::TextWriter Writer(File_);
    const uint64_t Added = BatchBytes(Batch_, End_);
    // A write that fails before anything reached the file leaves nothing to
    // put back, even when writing fails for good.
    auto Undo = [&](ListFailure F) {
      if (Writer.written() > 0) Restore(File_, End_.Offset, Marks_);
      return F;
    };
    if (const uint16_t Error = WriteBatch(Writer, Batch_, End_))
      return Undo({Error, at::AppendWrite});
    // The new lines stand over the run of marks; what is left of it goes.
    if (End_.Marked && End_.Offset + Added < Size_) {
      if (const uint16_t Error = dos::Truncate(File_)) return Undo({Error, at::AppendCut});
    }
    if (const uint16_t Error = dos::Commit(File_)) return Undo({Error, at::AppendCommit});
    // The file as this append leaves it, so that the next look does not take
    // the batch for lines of another program.
    dos::FileStamp Saved;
    if (const uint16_t Error = dos::Stamp(File_, Saved)) return Undo({Error, at::AppendStamp});
    if (auto F = Close()) return F;
    Commit(Added, Saved);
    return std::nullopt;
  }

  // Closes the list file; a failed close puts the file back through a new
  // handle, the old one being gone.
  std::optional<ListFailure> Close() {
    const dos::Handle File = File_;
    File_ = dos::NoHandle;
    const uint16_t Error = dos::Close(File);
    if (Error == 0) return std::nullopt;
    dos::Handle Again = dos::NoHandle;
    if (dos::Open(Target_.Name, dos::Access::ReadWrite, Again) == 0) {
      Restore(Again, End_.Offset, Marks_);
      dos::Close(Again);
    }
    return ListFailure{Error, at::AppendClose};
  }

  // What is known of the file once the batch is in it. The list stays as it
  // was read until the merge adds the batch; entries appended after the
  // batch are read from its end on.
  void Commit(uint64_t Added, const dos::FileStamp& Saved) {
    ReadState& State = Target_.State;
    State.End = End_;
    State.End.Offset += Added;
    State.End.Marked = false;
    State.End.EndsWithLineEnd = true;
    State.Stamp = Saved;
    State.Stamped = Target_.List != nullptr;
  }

  const AppendTarget& Target_;
  const NewEntries& Batch_;
  dos::Handle File_ = dos::NoHandle;
  bool Locked_ = false;  // File_ is locked (a file system without locks locks nothing)
  uint64_t Size_ = 0;
  DataEnd End_;
  std::string Marks_;  // the run of end-of-file marks the batch writes over
};

}  // namespace

std::optional<ListFailure> AppendEntries(const AppendTarget& Target, const NewEntries& Batch) {
  return Transaction(Target, Batch).Run();
}

}  // namespace entry
