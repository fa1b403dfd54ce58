#include "entry/list_append.h"

#include <algorithm>
#include <new>
#include <string>
#include <string_view>

#include "entry/list_errors.h"
#include "entry/text.h"
#include "pc/dos_text.h"
#include "pc/machine.h"
#include "unicode/cp437.h"
#include "unicode/unicode.h"

namespace entry {

namespace dos = pc::dos;

namespace {

// The opens an append makes of a list that others keep replacing (each of
// their saves that moves text after the mark renames a new file over it).
constexpr int MaxOpens = 50;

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
// Entry K's word and definition as a list of encoding List holds them: in
// the list's encoding where the entry's is another (entries typed or rows
// taken before another program converted or replaced the list).
struct EntryText {
  EntryText(const NewEntries& Batch, size_t K, unicode::Encoding List)
      : Word(Batch.Word(K)), Definition(Batch.Definition(K)) {
    if (const unicode::Encoding E = Batch.Encoding(K); E != List) {
      OtherWord = InEncoding(Word, E, List);
      OtherDefinition = InEncoding(Definition, E, List);
      Word = OtherWord;
      Definition = OtherDefinition;
    }
  }
  std::string_view Word, Definition;
  std::string OtherWord, OtherDefinition;
};

template <typename Writer_>
uint16_t WriteEntry(Writer_& Writer, const NewEntries& Batch, size_t K, std::string_view Before,
                    std::string_view LineEnd, unicode::Encoding List) {
  const EntryText Text(Batch, K, List);
  // Room for a UTF-8 line: 4 bytes a character.
  char Line[2 + 4 * (WordWidth + DefinitionWidth) + 2];
  size_t Length = 0;
  for (const std::string_view Part : {Before, Text.Word, Text.Definition, LineEnd}) {
    Part.copy(Line + Length, Part.size());
    Length += Part.size();
  }
  return Writer.WriteWhole(std::string_view(Line, Length));
}

// Writes a new file that nobody reads before it is complete (a replacement)
// 64 KiB at a time: no line of it needs to reach the file in one piece.
class BlockWriter {
 public:
  explicit BlockWriter(dos::Handle File) : File_(File) {}
  uint16_t WriteWhole(std::string_view Bytes) {
    if (Length_ + Bytes.size() > sizeof Block_) {
      if (const uint16_t Error = Flush()) return Error;
    }
    Bytes.copy(Block_ + Length_, Bytes.size());
    Length_ += Bytes.size();
    return 0;
  }
  uint16_t Flush() {
    uint32_t Put = 0;
    const uint16_t Error = Length_ == 0 ? 0 : dos::Write(File_, Block_, Length_, Put);
    Length_ = 0;
    return Error;
  }

 private:
  dos::Handle File_;
  char Block_[64 * 1024];
  uint32_t Length_ = 0;
};

// Calls Each(K) for every entry K of the batch that is not set aside, in
// order; the first failure it returns ends the walk.
template <typename Step>
uint16_t ForEachWritten(const NewEntries& Batch, const std::vector<SetAside>& Aside, Step Each) {
  size_t Next = 0;  // Aside is in batch order
  for (size_t K = 0; K < Batch.Count(); ++K) {
    if (Next < Aside.size() && Aside[Next].K == K) {
      ++Next;
      continue;
    }
    if (const uint16_t Error = Each(K)) return Error;
  }
  return 0;
}

// The batch's entries that are not set aside, each line whole and ended as
// the file's lines end, after a line end of that kind where the data does
// not end with one; then what the writer holds goes to the file.
template <typename Writer_>
uint16_t WriteBatch(Writer_& Writer, const NewEntries& Batch, const std::vector<SetAside>& Aside,
                    const DataEnd& End, unicode::Encoding List) {
  const std::string_view LineEnd = LineEndOf(End);
  bool First = true;
  const uint16_t Error = ForEachWritten(Batch, Aside, [&](size_t K) {
    const std::string_view Before = First && !End.EndsWithLineEnd ? LineEnd : "";
    First = false;
    return WriteEntry(Writer, Batch, K, Before, LineEnd, List);
  });
  return Error != 0 ? Error : Writer.Flush();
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

// The bytes that the batch adds: the lines of the entries not set aside,
// and a line end first when the data does not end with one; each line end
// of the file's kind.
uint64_t BatchBytes(const NewEntries& Batch, const std::vector<SetAside>& Aside, const DataEnd& End,
                    unicode::Encoding List) {
  const uint64_t LineEnd = LineEndOf(End).size();
  uint64_t Added = End.EndsWithLineEnd ? 0 : LineEnd;
  ForEachWritten(Batch, Aside, [&](size_t K) {
    const EntryText Text(Batch, K, List);
    Added += Text.Word.size() + Text.Definition.size() + LineEnd;
    return uint16_t{0};
  });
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

// Copies bytes From..To of File to the end of Into as UTF-8 (Recode: ASCII
// as it is, every other byte as its code page 437 character).
uint16_t ConvertBytes(dos::Handle File, uint64_t From, uint64_t To, dos::Handle Into,
                      uint16_t& Offset) {
  Offset = at::RewriteCopy;
  if (const uint16_t Error = dos::Seek(File, From)) return Error;
  uint8_t Buffer[16 * 1024];
  std::string Utf8;
  for (uint64_t Position = From; Position < To;) {
    const uint32_t Want = static_cast<uint32_t>(std::min<uint64_t>(sizeof Buffer, To - Position));
    uint32_t Got = 0;
    if (const uint16_t Error = dos::Read(File, Buffer, Want, Got)) return Error;
    if (Got < Want) return dos::ReadPastEnd;
    Utf8.clear();
    Recode(std::string_view(reinterpret_cast<const char*>(Buffer), Got), unicode::Encoding::kCp437,
           unicode::Encoding::kUtf8, [&](std::string_view Piece) { Utf8 += Piece; });
    uint32_t Put = 0;
    Offset = at::RewriteWrite;
    if (const uint16_t Error = dos::Write(Into, reinterpret_cast<const uint8_t*>(Utf8.data()),
                                          static_cast<uint32_t>(Utf8.size()), Put))
      return Error;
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
  Transaction(const AppendTarget& Target, const NewEntries& Batch, const AppendWay& Way,
              std::vector<SetAside>& Aside)
      : Target_(Target), Batch_(Batch), Way_(Way), Aside_(Aside) {}
  // A conversion to UTF-8: no batch.
  Transaction(const AppendTarget& Target, const AppendWay& Way, std::vector<SetAside>& Aside)
      : Target_(Target), Batch_(NoEntries), Way_(Way), Aside_(Aside) {}
  ~Transaction() {
    if (File_ != dos::NoHandle) dos::Close(File_);
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  std::optional<ListFailure> Run() {
    Aside_.clear();
    if (auto F = OpenLocked()) return F;
    try {
      SetAsideTaken();
    } catch (const std::bad_alloc&) {
      return ListFailure{pc::HeapOverflow, at::AppendMemory};
    }
    if (Aside_.size() == Batch_.Count()) return std::nullopt;  // nothing is left to write
    if (auto F = FindDataEnd()) return F;
    bool HasText = false;
    if (End_.Marked) {
      if (auto F = TailHasText(File_, End_.Offset, Size_, HasText)) return F;
    }
    if (HasText || Way_.Whole) return Rewrite(HasText);
    return WriteInPlace();
  }

  // The steps of a conversion: the same lock and look at the file, then the
  // replacement's steps (Replace) with the data converted and no batch.
  std::optional<ListFailure> Convert(bool& Converted) {
    Converted = false;
    if (auto F = OpenLocked()) return F;
    if (ListEncoding() != unicode::Encoding::kCp437) return std::nullopt;  // converted meanwhile
    if (auto F = FindDataEnd()) return F;
    if (auto F = Replace([&](dos::Handle New) -> std::optional<ListFailure> {
          uint16_t Offset = 0;
          if (const uint16_t Error = ConvertBytes(File_, 0, End_.Offset, New, Offset))
            return ListFailure{Error, Offset};
          if (const uint16_t Error = CopyBytes(File_, End_.Offset, Size_, New, Offset))
            return ListFailure{Error, Offset};
          return std::nullopt;
        }))
      return F;
    // The list read before no longer matches the file: the next look reads
    // it afresh, in UTF-8.
    Target_.State.Appended(End_, 0, End_.Marked, std::nullopt);
    Converted = true;
    return std::nullopt;
  }

 private:
  // Opens the file the name leads to, locks it, and takes in what others
  // appended since the list was read. A file that another program replaced
  // while this append waited for its lock is no longer the list: the append
  // opens the list again.
  std::optional<ListFailure> OpenLocked() {
    if (Target_.List != nullptr)
      FirstTaken_ = std::min(Target_.CheckFrom, Target_.List->Count() + 1);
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
    if (State.Unchanged(Now)) return std::nullopt;
    // Under this handle's lock: a reader of its own, which takes none.
    dos::TextReader Reader;
    if (const uint16_t Error = Reader.Open(Target_.TrueName))
      return ListFailure{Error, at::AppendCatchUp};
    int32_t First = FirstTaken_;
    std::optional<ListFailure> F =
        ReadChanges(Reader, *Target_.List, State, Target_.Request, &First);
    FirstTaken_ = std::min(FirstTaken_, First);
    Reader.Close();
    if (F) return ListFailure{F->Code, at::AppendCatchUp};
    return std::nullopt;
  }

  // The entries of the batch whose words are among the lines taken in from
  // others since its checks (a file read afresh is taken in whole), each
  // with the first of those lines that holds its word, by the duplicate
  // check's rule in the list's encoding. The lines' words go into a hash
  // table, so that the check costs what the lines and the batch do.
  void SetAsideTaken() {
    const MainList* List = Target_.List;
    if (List == nullptr || FirstTaken_ > List->Count()) return;
    struct Slot {
      uint32_t Hash = 0;
      int32_t Line = 0;  // 0: empty
    };
    size_t Size = 16;
    while (Size < static_cast<size_t>(List->Count() - FirstTaken_ + 1) * 2) Size *= 2;
    std::vector<Slot> Table(Size);
    const auto Find = [&](std::string_view Word, uint64_t Hash) -> Slot& {
      const auto High = static_cast<uint32_t>(Hash >> 32);
      for (size_t At = Hash & (Size - 1);; At = (At + 1) & (Size - 1)) {
        Slot& S = Table[At];
        if (S.Line == 0 || (S.Hash == High && MatchesWord(Word, List->KeptWord(S.Line)))) return S;
      }
    };
    if (ListEncoding() == unicode::Encoding::kUtf8) {
      // The UTF-8 list's rule: the folded forms, found by the digests the
      // list keeps. Lines of one digest lie in the order of their lines along
      // the probe, so the first that folds alike is the first line.
      const auto Start = [&](uint32_t Digest) { return Digest & (Size - 1); };
      for (int32_t I = FirstTaken_; I <= List->Count(); ++I) {
        const uint32_t Digest = List->FoldedDigest(I);
        size_t At = Start(Digest);
        while (Table[At].Line != 0) At = (At + 1) & (Size - 1);
        Table[At] = {Digest, I};
      }
      std::u32string Folded, Other;
      for (size_t K = 0; K < Batch_.Count(); ++K) {
        unicode::Fold(EntryText(Batch_, K, unicode::Encoding::kUtf8).Word, Folded);
        const uint32_t Digest = unicode::FoldDigest(Folded);
        for (size_t At = Start(Digest); Table[At].Line != 0; At = (At + 1) & (Size - 1)) {
          if (Table[At].Hash != Digest) continue;
          unicode::Fold(List->KeptWord(Table[At].Line), Other);
          if (Other == Folded) {
            Aside_.push_back({K, Table[At].Line});
            break;
          }
        }
      }
      return;
    }
    for (int32_t I = FirstTaken_; I <= List->Count(); ++I) {
      const std::string_view Word = List->KeptWord(I);
      const uint64_t Hash = WordHash(Word);
      if (Slot& S = Find(Word, Hash); S.Line == 0) S = {static_cast<uint32_t>(Hash >> 32), I};
    }
    for (size_t K = 0; K < Batch_.Count(); ++K) {
      const EntryText Text(Batch_, K, unicode::Encoding::kCp437);
      if (const Slot& S = Find(Text.Word, WordHash(Text.Word)); S.Line != 0)
        Aside_.push_back({K, S.Line});
    }
  }

  // The file's size and where its data ends: where it was last seen to end,
  // when the file still matches that, else found afresh.
  std::optional<ListFailure> FindDataEnd() {
    if (const uint16_t Error = dos::Size(File_, Size_)) return ListFailure{Error, at::AppendSize};
    End_ = Target_.State.End();
    bool Matches = false;
    if (End_.Known) {
      if (auto F = StillMatches(File_, Size_, End_, Matches)) return F;
    }
    if (!Matches) return Rescan();
    return std::nullopt;
  }

  // Finds the end of the data of a file that changed since it was last seen,
  // as the load would: a reader of its own, under this handle's lock.
  std::optional<ListFailure> Rescan() {
    dos::TextReader Reader;
    if (const uint16_t Error = Reader.Open(Target_.Name)) return ListFailure{Error, at::AppendScan};
    // A list read as code page 437 (forced so) takes a mark's bytes as data.
    const MainList* List = Target_.List;
    const bool MarkIsData =
        List != nullptr && List->EncodingSettled() && List->Encoding() == unicode::Encoding::kCp437;
    std::optional<ListFailure> F = ReadDataEnd(Reader, End_, MarkIsData);
    Reader.Close();
    if (F) return ListFailure{F->Code, at::AppendScan};
    return std::nullopt;
  }

  // A replacement's steps around what `Fill` writes into it: created beside
  // the list, filled, flushed to the disk, asked MayCommit (where the way
  // has one), then renamed over the list. Until the rename the list is
  // untouched, and a failure only discards the replacement. The list's
  // handle, and the lock with it, goes only once the new file has the name:
  // another instance that waited for the lock then finds the new file there
  // and opens it again.
  template <typename FillFn>
  std::optional<ListFailure> Replace(FillFn Fill) {
    dos::Handle New = dos::NoHandle;
    auto Abandon = [&](ListFailure F) {
      if (New != dos::NoHandle) dos::Discard(New);
      return F;
    };
    if (const uint16_t Error = dos::CreateReplacement(Target_.Name, New))
      return Abandon({Error, at::RewriteCreate});
    if (std::optional<ListFailure> F = Fill(New)) return Abandon(*F);
    if (const uint16_t Error = dos::Commit(New)) return Abandon({Error, at::RewriteCommit});
    if (Way_.MayCommit && !Way_.MayCommit()) return Abandon({NotCommitted, at::RewriteReplace});
    if (const uint16_t Error = dos::Replace(New, File_))
      return ListFailure{Error, at::RewriteReplace};
    File_ = dos::NoHandle;  // closed once the new file had the name
    return std::nullopt;
  }

  // The new content goes into a replacement beside the list, reaches the
  // disk, and takes the list's place in one rename; until then the list is
  // untouched, and a failure only discards the replacement. So it goes where
  // the data ends at a mark that other text follows (HasText): the batch
  // must go between them and that text must move, and written in place, a
  // program killed meanwhile would leave old lines overwritten. And so it
  // goes for a batch that must arrive whole. The new content is the data,
  // the batch, and the mark with what follows it when that is text (a run of
  // marks alone goes, as in place). The list's handle is closed either way.
  std::optional<ListFailure> Rewrite(bool HasText) {
    if (auto F = Replace([&](dos::Handle New) -> std::optional<ListFailure> {
          uint16_t Offset = 0;
          if (const uint16_t Error = CopyBytes(File_, 0, End_.Offset, New, Offset))
            return ListFailure{Error, Offset};
          BlockWriter Writer(New);
          if (const uint16_t Error = WriteBatch(Writer, Batch_, Aside_, End_, ListEncoding()))
            return ListFailure{Error, at::RewriteWrite};
          if (HasText) {
            if (const uint16_t Error = CopyBytes(File_, End_.Offset, Size_, New, Offset))
              return ListFailure{Error, Offset};
          }
          return std::nullopt;
        }))
      return F;
    // Another file has the name now, which the next look reads afresh.
    Target_.State.Appended(End_, BatchBytes(Batch_, Aside_, End_, ListEncoding()), HasText,
                           std::nullopt);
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
    const uint64_t Added = BatchBytes(Batch_, Aside_, End_, ListEncoding());
    // A write that fails before anything reached the file leaves nothing to
    // put back, even when writing fails for good.
    auto Undo = [&](ListFailure F) {
      if (Writer.written() > 0) Restore(File_, End_.Offset, Marks_);
      return F;
    };
    if (const uint16_t Error = WriteBatch(Writer, Batch_, Aside_, End_, ListEncoding()))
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
    // What others append from now on is read after the batch; without a
    // loaded list there is nothing to read on to.
    Target_.State.Appended(End_, Added, false,
                           Target_.List != nullptr ? std::optional(Saved) : std::nullopt);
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

  // The encoding the batch is written in: the list's, as the catch-up of
  // TakeFile left it.
  unicode::Encoding ListEncoding() const {
    return Target_.List != nullptr ? Target_.List->Encoding() : unicode::Encoding::kCp437;
  }

  static inline const NewEntries NoEntries{
      std::span<const std::string>(), std::span<const std::string>(), unicode::Encoding::kCp437};

  const AppendTarget& Target_;
  const NewEntries& Batch_;
  const AppendWay& Way_;
  std::vector<SetAside>& Aside_;
  // The first entry of the list that the batch was not checked against:
  // from Target's CheckFrom, or before it where the catch-up under the lock
  // read the list afresh.
  int32_t FirstTaken_ = 1;
  dos::Handle File_ = dos::NoHandle;
  bool Locked_ = false;  // File_ is locked (a file system without locks locks nothing)
  uint64_t Size_ = 0;
  DataEnd End_;
  std::string Marks_;  // the run of end-of-file marks the batch writes over
};

}  // namespace

std::string Cp437AsUtf8(std::string_view Text) {
  return InEncoding(Text, unicode::Encoding::kCp437, unicode::Encoding::kUtf8);
}

std::string InEncoding(std::string_view Text, unicode::Encoding From, unicode::Encoding To) {
  if (From == To) return std::string(Text);
  std::string Out;
  Out.reserve(Text.size() * 2);
  Recode(Text, From, To, [&](std::string_view Piece) { Out += Piece; });
  return Out;
}

MainList::Shortage AddPending(MainList& List, const TypedWord& Word,
                              const TypedDefinition& Definition) {
  const unicode::Encoding E = List.Encoding();
  if (E == Word.Encoding && E == Definition.Encoding && E == unicode::Encoding::kCp437)
    return List.Add(Word.view(), Word.Len, Definition.view());
  const std::string W = InEncoding(Word.view(), Word.Encoding, E);
  const int Chars =
      static_cast<int>(E == unicode::Encoding::kUtf8 ? unicode::CountChars(W) : W.size());
  return List.Add(W, Chars, InEncoding(Definition.view(), Definition.Encoding, E));
}

std::optional<ListFailure> AppendEntries(const AppendTarget& Target, const NewEntries& Batch,
                                         const AppendWay& Way, std::vector<SetAside>& Aside) {
  return Transaction(Target, Batch, Way, Aside).Run();
}

std::optional<ListFailure> ConvertToUtf8(const AppendTarget& Target, bool& Converted) {
  const AppendWay Way;
  std::vector<SetAside> Aside;
  return Transaction(Target, Way, Aside).Convert(Converted);
}

}  // namespace entry
