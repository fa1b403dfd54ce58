#include "entry/list_reader.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "entry/list_errors.h"
#include "entry/text.h"
#include "pc/machine.h"

namespace entry {

namespace dos = pc::dos;

namespace {

constexpr int CR = 0x0D;
constexpr int LF = 0x0A;

// The load's view of the file: the reading rules of the list file, worked on
// the reader's buffered bytes a run at a time, remembering the last byte
// moved past and the last line end, so the load knows how its data ends and
// how its lines end.
class ListReader {
 public:
  // A failed read ends the data, and Error tells it. LfLines: the lines
  // before the read position end with LF alone.
  ListReader(dos::TextReader& Reader, bool LfLines) : Reader_(Reader), LfLines_(LfLines) {}

  // The byte at the read position, or -1 at the physical end; once it is
  // found, the reader's buffer holds it.
  int Peek() {
    if (Reader_.Buffered().empty()) Searched_ = false;  // the buffer is filled anew
    int Byte = -1;
    if (Error_ != 0) [[unlikely]]
      return -1;
    if (const uint16_t Error = Reader_.Peek(Byte)) [[unlikely]] {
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
  // Takes at most N characters, stopping before a CR, an LF, a 1Ah or the
  // end.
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
      if (Taken < Room) return;  // at a line end or a 1Ah
    }
  }
  // Moves past the rest of the line and its line end: a CR (and an LF right
  // after it), or an LF alone.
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
        LfLines_ = Bytes[Before] == LF;
        Pass(Bytes.first(Before + 1));  // the line end too
        break;
      }
    }
    if (!LfLines_ && Peek() == LF) Pass(Reader_.Buffered().first(1));
  }

  uint64_t Offset() const { return Reader_.Offset(); }
  bool EndsWithLineEnd() const { return DataEndsWithLineEnd(Offset(), Last_); }
  // The last line end moved past was an LF alone.
  bool LfLines() const { return LfLines_; }

 private:
  // The number of Bytes, the reader's buffered bytes, that come before the
  // first CR, LF or 1Ah among them. A buffer is searched for each byte again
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
      NextLf_ = Find(LF);
      NextMark_ = Find(EndOfFileMark);
      Searched_ = true;
    } else {
      if (NextCr_ < From) NextCr_ = Find(CR);
      if (NextLf_ < From) NextLf_ = Find(LF);
      if (NextMark_ < From) NextMark_ = Find(EndOfFileMark);
    }
    return static_cast<size_t>(std::min({NextCr_, NextLf_, NextMark_}) - From);
  }
  // Moves past Bytes, the first of the reader's buffered bytes.
  void Pass(std::span<const uint8_t> Bytes) {
    const size_t Count = Bytes.size();
    if (Count == 0) return;
    Last_ = Bytes[Count - 1];
    Reader_.Advance(static_cast<uint32_t>(Count));
  }

  dos::TextReader& Reader_;
  uint16_t Error_ = 0;
  int Last_ = -1;
  bool LfLines_;
  // Where the buffer holds its next CR, LF and 1Ah (its end for none), once
  // Searched_ says the buffer has been searched.
  bool Searched_ = false;
  const uint8_t* NextCr_ = nullptr;
  const uint8_t* NextLf_ = nullptr;
  const uint8_t* NextMark_ = nullptr;
};

// Where a read of the list stands after its last whole entry.
struct ReadPoint {
  int32_t Count = 0;           // entries of the list
  uint64_t Offset = 0;         // the file's bytes behind them
  uint64_t LastLineStart = 0;  // where the last of them begins
  bool EndsWithLineEnd = true;
  bool Marked = false;   // the data ends at a 1Ah there
  bool LfLines = false;  // the last line end before it is an LF alone
};

// Reads entries into List, from its end to the end of the data, starting
// from Point (the state after the list's last entry). Returns a failure with
// Point at the last whole entry read.
std::optional<ListFailure> ReadEntries(ListReader& Lines, MainList& List, ReadPoint& Point) {
  WordText Word;
  DefinitionText Definition;
  while (!Lines.AtEndOfData()) {
    const uint64_t Start = Lines.Offset();
    Lines.ReadField(Word);
    Lines.ReadField(Definition);
    Lines.SkipLine();
    if (Lines.Error() != 0) return ListFailure{Lines.Error(), at::LoadRead};
    switch (List.Add(Word, Definition)) {
      case MainList::Shortage::None:
        break;
      case MainList::Shortage::Text:
        return ListFailure{pc::HeapOverflow, at::LoadText};
      case MainList::Shortage::Index:
        return ListFailure{pc::HeapOverflow, at::LoadIndex};
      case MainList::Shortage::Tables:
        return ListFailure{pc::HeapOverflow, at::LoadTables};
    }
    Point = {List.Count(), Lines.Offset(), Start, Lines.EndsWithLineEnd(), false, Lines.LfLines()};
  }
  if (Lines.Error() != 0) return ListFailure{Lines.Error(), at::LoadRead};
  Point.Marked = Lines.Peek() == EndOfFileMark;
  if (Lines.Error() != 0) return ListFailure{Lines.Error(), at::LoadRead};
  return std::nullopt;
}

// The file still holds the data that a list was read from, as far as its end
// can tell: the file reaches that end, and the bytes before it end the way
// they did. A 1Ah that stood there may be gone: an append writes over it.
bool EndStillStands(dos::Handle File, uint64_t Size, const DataEnd& End) {
  bool Matches = false;
  return Size >= End.Offset && EndBytesMatch(File, End, false, Matches) == 0 && Matches;
}

// Reads from Point on, the reader standing there, into List cut to Point's
// entries, and leaves State at the last whole entry read.
std::optional<ListFailure> ReadFrom(dos::TextReader& Reader, MainList& List, ReadPoint Point,
                                    ReadState& State) {
  List.CutTo(Point.Count);
  ListReader Lines(Reader, Point.LfLines);
  std::optional<ListFailure> F = ReadEntries(Lines, List, Point);
  State.End = DataEnd{true, Point.Offset, Point.Marked, Point.EndsWithLineEnd, Point.LfLines};
  State.LastLineStart = Point.LastLineStart;
  return F;
}

}  // namespace

bool DataEndsWithLineEnd(uint64_t Length, int Last) {
  return Length == 0 || Last == CR || Last == LF;
}

// Reads exactly Count bytes at Position.
uint16_t ReadAt(dos::Handle File, uint64_t Position, uint8_t* Buffer, uint32_t Count) {
  if (const uint16_t Error = dos::Seek(File, Position)) return Error;
  uint32_t Got = 0;
  if (const uint16_t Error = dos::Read(File, Buffer, Count, Got)) return Error;
  return Got == Count ? 0 : dos::ReadPastEnd;  // the file is shorter than its size said
}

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
  const bool LineEnd = DataEndsWithLineEnd(End.Offset, Last);
  // A line end there tells the kind of the lines too.
  const bool LfLines = Last == LF && BeforeLast != CR;
  Matches =
      LineEnd == End.EndsWithLineEnd && (!LineEnd || End.Offset == 0 || LfLines == End.LfLines);
  return 0;
}

std::optional<ListFailure> ReadList(dos::TextReader& Reader, MainList& List, ReadState& State) {
  return ReadFrom(Reader, List, ReadPoint{}, State);
}

std::optional<ListFailure> ReadChanges(dos::TextReader& Reader, MainList& List, ReadState& State) {
  dos::FileStamp Opened;
  if (const uint16_t Error = dos::Stamp(Reader.handle(), Opened))
    return ListFailure{Error, at::LoadStamp};
  // The same file, grown or as it was: lines appended. At the same size
  // with its times moved on it was written anew in place (a word replaced by
  // another of its length), and is read afresh.
  const bool RewrittenInPlace =
      Opened.size == State.Stamp.size && (Opened.modified_ns != State.Stamp.modified_ns ||
                                          Opened.changed_ns != State.Stamp.changed_ns);
  const bool SameFile = State.Stamped && Opened.device == State.Stamp.device &&
                        Opened.inode == State.Stamp.inode && !RewrittenInPlace &&
                        EndStillStands(Reader.handle(), Opened.size, State.End);
  // Where to read on from: after the last entry, or at its start when its
  // line had no end (what follows may be the rest of it); from the start of
  // another file.
  ReadPoint Point;
  if (SameFile && State.End.EndsWithLineEnd) {
    Point = {List.Count(), State.End.Offset, State.LastLineStart,
             true,         State.End.Marked, State.End.LfLines};
  } else if (SameFile && List.Count() > 0) {
    Point = {List.Count() - 1, State.LastLineStart, 0, true, false, State.End.LfLines};
  }
  if (const uint16_t Error = Reader.Seek(Point.Offset)) return ListFailure{Error, at::LoadRead};
  std::optional<ListFailure> F = ReadFrom(Reader, List, Point, State);
  // After a failure the next look reads on from the last whole entry.
  State.Stamp = Opened;
  State.Stamped = !F;
  return F;
}

}  // namespace entry
