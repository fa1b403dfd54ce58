// The list file: the load at start-up, the follow, the pending holders, the
// append of a batch and the merge of a saved batch into the main list. The
// reader and the append transaction do the work and return their failures;
// here the program's policy for them is applied: the load and a save end the
// program with the run-time error report, the follow tries again next time.
//
// A load and a re-read of the file share a lock that waits for an append in
// progress; an append has the file locked from before it looks at the file
// to its close.
#include "entry/list_file.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string_view>

#include "entry/list_append.h"
#include "entry/list_errors.h"
#include "pc/dos.h"
#include "pc/dos_text.h"
#include "pc/machine.h"
#include "unicode/cp437.h"

namespace entry {

namespace {

namespace dos = pc::dos;

[[noreturn]] void Fail(const ListFailure& F) {
  pc::RunError(F.Code, at::Location(F.Offset));
}

// Waits for an append in progress, so that no batch is read half; one that
// keeps the file for the whole wait is not waited for any longer.
std::optional<ListFailure> LockForReading(dos::Handle File) {
  const uint16_t Locked = dos::Lock(File);
  if (Locked != 0 && Locked != dos::InvalidFunction && Locked != dos::LockViolation)
    return ListFailure{Locked, at::LoadLock};
  return std::nullopt;
}

}  // namespace

bool ListFile::Load() {
  if (!StartLoad()) return false;
  FinishLoad();
  return true;
}

bool ListFile::StartLoad() {
  auto Reader = std::make_unique<dos::TextReader>();
  if (const uint16_t Error = Reader->Open(Name_)) {
    OpenError_ = Error;
    return false;
  }
  Reader_ = std::move(Reader);
  if (auto F = LockForReading(Reader_->handle())) {
    LoadFailure_ = F;
  } else {
    std::optional<Starting> Start;
    if (auto F = DecideEncoding(*Reader_, Start)) {
      LoadFailure_ = F;
      return true;
    }
    if (!Start) {  // refused: as a list that did not open
      Reader_->Close();
      Reader_.reset();
      return false;
    }
    List_.SetEncoding(Start->Encoding, Start->Settled);
    Read_ = std::make_unique<ListRead>(*Reader_, List_, Request_);
  }
  return true;
}

bool ListFile::ContinueLoad(int32_t Entries) {
  if (!Reader_) return false;
  if (Read_ && !Read_->Step(Entries)) return true;
  // The read has ended: what the load does after it.
  std::optional<dos::FileStamp> Stamp;
  auto End = [&]() -> std::optional<ListFailure> {
    if (LoadFailure_) return LoadFailure_;
    if (Read_->Failure()) return Read_->Failure();
    if (const uint16_t Error = dos::Stamp(Reader_->handle(), Stamp.emplace()))
      return ListFailure{Error, at::LoadStamp};
    if (const uint16_t Error = dos::TrueName(Name_, TrueName_))
      return ListFailure{Error, at::LoadStamp};
    if (const uint16_t Error = Reader_->Close()) return ListFailure{Error, at::LoadClose};
    return std::nullopt;
  };
  LoadFailure_ = End();
  if (Read_) State_.Read(Read_->Point(), LoadFailure_ ? std::nullopt : Stamp);
  Read_.reset();
  Reader_.reset();
  if (!LoadFailure_) {
    ChecksStart();
    Loaded_ = true;
  }
  return false;
}

void ListFile::FinishLoad() {
  while (ContinueLoad(INT32_MAX)) {
  }
  if (LoadFailure_) Fail(*LoadFailure_);
}

bool ListFile::ReadEach(EntryVisitor& Visit) {
  dos::TextReader Reader;
  if (const uint16_t Error = Reader.Open(Name_)) {
    OpenError_ = Error;
    return false;
  }
  auto Read = [&]() -> std::optional<ListFailure> {
    if (auto F = LockForReading(Reader.handle())) return F;
    std::optional<Starting> Start;
    if (auto F = DecideEncoding(Reader, Start)) return F;
    if (!Start) return std::nullopt;
    if (auto F = entry::ReadEach(Reader, Visit, Start->Encoding, Start->Settled, Request_))
      return F;
    if (const uint16_t Error = Reader.Close()) return ListFailure{Error, at::LoadClose};
    return std::nullopt;
  };
  if (auto F = Read()) Fail(*F);
  if (EncodingRefused_) {
    Reader.Close();
    return false;
  }
  return true;
}

std::optional<ListFailure> ListFile::DecideEncoding(dos::TextReader& Reader,
                                                    std::optional<Starting>& Start) {
  Start = StartingEncoding(Request_);
  if (Request_.option != unicode::Encoding::kUtf8) return std::nullopt;
  // UTF-8 forced: refused, before anything is read, where the bytes say code
  // page 437.
  unicode::Evidence Evidence;
  if (const uint16_t Error = ReadEvidence(Reader, Evidence))
    return ListFailure{Error, at::LoadRead};
  EncodingRefused_ = !unicode::Resolve(Evidence, Request_);
  if (EncodingRefused_) Start.reset();
  return std::nullopt;
}

void ListFile::Follow() {
  FinishLoad();
  if (!Loaded_) return;
  dos::FileStamp Now;
  if (dos::Stamp(TrueName_, Now) == 0 && State_.Unchanged(Now)) return;
  // Changed, gone, or not known: the name may now be spelt otherwise.
  std::string Found;
  if (dos::TrueName(Name_, Found) == 0) TrueName_ = Found;
  dos::TextReader Reader;
  if (Reader.Open(TrueName_) != 0) return;  // the list stays as it is
  // An append in progress is waited for; one that keeps the file for the
  // whole wait is not, and nobody's lines are torn by it.
  dos::Lock(Reader.handle());
  int32_t First = CheckFrom_;
  ReadChanges(Reader, List_, State_, Request_, &First);
  CheckFrom_ = std::min(CheckFrom_, First);
  Reader.Close();
}

std::optional<ListFailure> ListFile::Append(PendingList& Pending, int First) {
  FinishLoad();
  const int Last = Pending.Count();
  if (First > Last) return std::nullopt;
  // Room for every entry to be set aside, taken before anything is written.
  SetAside_.reserve(SetAside_.size() + static_cast<size_t>(Last - First + 1) * EntryLineBytes);
  std::vector<SetAside> Aside;
  Aside.reserve(static_cast<size_t>(Last - First + 1));
  if (auto F = Append(NewEntries(Pending, First, Last), {}, Aside)) return F;
  for (const SetAside& A : Aside) {
    const int K = First + static_cast<int>(A.K);
    char Line[EntryLineBytes];
    SetAside_.append(Line, UnsavedLine(Pending, K, List_.Encoding(), Line));
  }
  for (auto A = Aside.rbegin(); A != Aside.rend(); ++A)
    Pending.Drop(First + static_cast<int>(A->K));
  return std::nullopt;
}

std::optional<ListFailure> ListFile::Append(const NewEntries& Batch, const AppendWay& Way,
                                            std::vector<SetAside>& Aside) {
  FinishLoad();
  Aside.clear();
  if (Batch.Count() == 0) return std::nullopt;
  return AppendEntries({Name_, TrueName_, Loaded_ ? &List_ : nullptr, State_, CheckFrom_, Request_},
                       Batch, Way, Aside);
}

void ListFile::WriteSetAside() const {
  if (SetAside_.empty()) return;
  pc::StdErr("addwords: not saved, as another program saved their words meanwhile:\n");
  pc::StdErr(SetAside_);
}

std::optional<ListFailure> ListFile::ConvertToUtf8(bool& Converted) {
  return entry::ConvertToUtf8(
      {Name_, TrueName_, Loaded_ ? &List_ : nullptr, State_, CheckFrom_, Request_}, Converted);
}

void ListFile::AppendBatch(PendingList& Pending) {
  if (auto F = Append(Pending, 1)) {
    pc::ReportRunError(F->Code, at::Location(F->Offset));
    WriteUnsaved(Pending, 1, Pending.Count(), List_.Encoding());
    pc::Halt(F->Code, pc::EndKind::kRunError);
  }
  Pending.MarkInFile();
}

void ListFile::MergeBatch(PendingList& Pending) {
  FinishLoad();
  for (int K = 1; K <= Pending.Count(); ++K) {
    const MainList::Shortage S = AddPending(List_, Pending.Word(K), Pending.Definition(K));
    if (S != MainList::Shortage::None)
      Fail(NoMemoryFor(S, at::MergeText, at::MergeIndex, at::MergeTables));
  }
  Pending.Clear();
}

void AllocatePending(PendingList& Pending) {
  if (auto F = Pending.Allocate()) Fail(*F);
}

namespace {

// Text of encoding From into Line at At, in encoding To; gives where it
// ends and adds its characters to Chars.
size_t PutText(std::string_view Text, unicode::Encoding From, unicode::Encoding To, char* Line,
               size_t At, size_t& Chars) {
  Chars += Recode(Text, From, To, [&](std::string_view Piece) {
    Piece.copy(Line + At, Piece.size());
    At += Piece.size();
  });
  return At;
}

}  // namespace

size_t UnsavedLine(const PendingList& Pending, int K, unicode::Encoding E,
                   char (&Line)[EntryLineBytes]) {
  const TypedWord& Word = Pending.Word(K);
  const TypedDefinition& Definition = Pending.Definition(K);
  size_t Chars = 0;
  size_t At = PutText(Word.view(), Word.Encoding, E, Line, 0, Chars);
  // Padded in characters.
  for (; Chars < WordWidth; ++Chars) Line[At++] = ' ';
  At = PutText(Definition.view(), Definition.Encoding, E, Line, At, Chars);
  std::memcpy(Line + At, "\r\n", 2);
  return At + 2;
}

// One line at a time from a buffer of its own: this runs when memory may be
// gone.
void WriteUnsaved(const PendingList& Pending, int First, int Last, unicode::Encoding E) {
  for (int K = First; K <= Last; ++K) {
    char Line[EntryLineBytes];
    pc::StdErr(std::string_view(Line, UnsavedLine(Pending, K, E, Line)));
  }
}

}  // namespace entry
