// The list file and the main list kept in step with it: the load, the
// follow before each duplicate check, the append of a batch and its merge.
// Nothing here knows the keyboard or the screen; Load and AppendBatch end
// the program with the run-time error report when a step fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "entry/list_append.h"
#include "entry/list_reader.h"
#include "entry/lists.h"

namespace entry {

// The list a run works on when no file is named: in the current directory.
inline constexpr const char* DefaultListName = "vocab.lst";

// The list file on the disk, the main list read from it, and what the
// program knows of where its data ends (at its first 1Ah mark, or at its
// physical end) and whether that data ends with a line end, so that an
// append neither rescans the file nor joins its first entry to a last line
// without CR.
//
// Other instances of the program, here or on other machines of a network
// file system, append to the same file. Every save holds a lock of the file
// from before it looks at the file to after its lines are on the disk, and a
// load or a re-read waits for a save in progress, so nobody reads half a
// batch and no two batches mix. The main list follows the file: entry i is
// always the file's line i.
class ListFile {
 public:
  // The full screen holds code page 437 only: it reads every list so,
  // unless asked otherwise.
  static constexpr unicode::EncodingRequest AlwaysCp437 = {unicode::Encoding::kCp437, {}};

  explicit ListFile(std::string Name, unicode::EncodingRequest Request = AlwaysCp437)
      : Name_(std::move(Name)), TrueName_(Name_), Request_(Request) {}
  const std::string& Name() const { return Name_; }
  // The main list as far as it is loaded: whole once FinishLoad (or a call
  // that waits for the load) has returned.
  const MainList& List() const { return List_; }

  // Opens the file and reads it whole into the main list. Returns false,
  // with the list empty, when the file cannot be opened (OpenError says
  // why); any later failure ends the program with the run-time error report.
  bool Load();
  // The same in steps: StartLoad opens the file (false as Load when it
  // cannot) and takes the lock of a load; each ContinueLoad reads at most
  // Entries more entries, and is true while more remain; FinishLoad reads
  // the rest and, when the load failed at any step, ends the program with
  // the run-time error report, as Load would have. Follow, Append and
  // MergeBatch wait for the load (FinishLoad) first.
  bool StartLoad();
  bool ContinueLoad(int32_t Entries);
  void FinishLoad();
  // A load has started and not yet ended.
  bool Loading() const { return Reader_ != nullptr; }
  // Opens the file and reads it once, as Load does, giving each entry to
  // Visit as it is read instead of keeping it in the main list (which stays
  // empty). False as Load when the file cannot be opened; any later failure
  // ends the program with the run-time error report, after Visit has had the
  // entries before it.
  bool ReadEach(EntryVisitor& Visit);
  // The DOS error number of the open that made Load return false; 0 when
  // Load refused the list instead (EncodingRefused).
  uint16_t OpenError() const { return OpenError_; }
  // Load or ReadEach returned false because UTF-8 was asked for a list whose bytes say
  // code page 437.
  bool EncodingRefused() const { return EncodingRefused_; }
  // Rewrites the loaded code page 437 list in UTF-8 (ConvertToUtf8).
  std::optional<ListFailure> ConvertToUtf8(bool& Converted);
  // Brings the loaded list up to date with the file, before a duplicate
  // check: one look at the file when it has not changed since it was last
  // read. Lines appended since then join the list; a file replaced under the
  // program (another file of the name, as editors that save by renaming
  // leave, or one rewritten shorter) is read afresh. What cannot be read now
  // is read at the next call; nothing here ends the program.
  void Follow();
  // Appends pending entries First..Count() and flushes them to the disk,
  // with the file locked for the whole append: lines appended since the file
  // was last read join the loaded list first, and the batch follows them. An
  // entry whose word is among those lines is set aside: it leaves the
  // pending list for the set-aside entries, and is not written. On failure
  // the file and the pending list are left as they were before.
  std::optional<ListFailure> Append(PendingList& Pending, int First);
  // The same for entries of any number, in one append (an import's rows),
  // the way Way says; the entries set aside are named in Aside.
  std::optional<ListFailure> Append(const NewEntries& Batch, const AppendWay& Way,
                                    std::vector<SetAside>& Aside);
  // The entries appended from now on are checked against the list as it is
  // now: a save sets aside those whose words are among the lines read after
  // this (a load checks so too).
  void ChecksStart() { CheckFrom_ = List_.Count() + 1; }
  // A save's writing steps: appends every pending entry. A failure ends the program with the
  // run-time error report after the unsaved entries have gone to standard error.
  void AppendBatch(PendingList& Pending);
  // After a save: the batch joins the main list, and the pending list is
  // empty again. No memory for it ends the program with the report.
  void MergeBatch(PendingList& Pending);
  // The entries this run's saves set aside (another program had saved their
  // words), one line each as the list file holds them, on standard error
  // after a line that says why; nothing when there are none.
  void WriteSetAside() const;

 private:
  // How a read of the list starts (StartingEncoding), or none when the
  // request refuses the list (EncodingRefused); the reader stands at its
  // start.
  std::optional<ListFailure> DecideEncoding(pc::dos::TextReader& Reader,
                                            std::optional<Starting>& Start);

  std::string Name_;
  std::string TrueName_;  // the name as the directory spells it
  unicode::EncodingRequest Request_;
  uint16_t OpenError_ = 0;
  bool EncodingRefused_ = false;
  bool Loaded_ = false;
  // The load in progress, and how it failed; once it has ended no reader.
  std::unique_ptr<pc::dos::TextReader> Reader_;
  std::unique_ptr<ListRead> Read_;
  std::optional<ListFailure> LoadFailure_;
  MainList List_;
  ReadState State_;
  std::string SetAside_;  // lines as WriteUnsaved writes them
  // The first entry read since ChecksStart (or the load): from there on, the
  // lines that the entries to append were not checked against.
  int32_t CheckFrom_ = 1;
};

// Allocates the 600 holders of the pending list; no memory for them ends the
// program with the run-time error report.
void AllocatePending(PendingList& Pending);

// Entries First..Last, one line each as a list file of encoding E holds
// them, on standard error.
void WriteUnsaved(const PendingList& Pending, int First, int Last, unicode::Encoding E);

// The most bytes of one entry as the list file holds it: the word filled up
// to its width, the definition, CR LF; in UTF-8 a character takes up to 4
// bytes.
inline constexpr size_t EntryLineBytes = (WordWidth + DefinitionWidth) * 4 + 2;
// Pending entry K as a list file of encoding E holds it, in Line; gives its
// length. It only copies bytes, so a signal handler may call it.
size_t UnsavedLine(const PendingList& Pending, int K, unicode::Encoding E,
                   char (&Line)[EntryLineBytes]);

}  // namespace entry
