#include "entry/list_reader.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "entry/line_stops.h"
#include "entry/list_errors.h"
#include "entry/text.h"
#include "unicode/unicode.h"

namespace entry {

namespace dos = pc::dos;

namespace {

// Whether data of Length bytes whose last byte is Last (-1 where it has
// none) ends with a line end: a CR, or an LF.
bool DataEndsWithLineEnd(uint64_t Length, int Last) {
  return Length == 0 || Last == CR || Last == LF;
}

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
  // Whether the reader's buffer holds a whole line from the read position:
  // its text, its CR or LF, and the byte after a CR. Bytes is the buffer,
  // Stop where the text ends.
  bool WholeLineAhead(std::span<const uint8_t>& Bytes, size_t& Stop) {
    if (Peek() < 0) return false;
    Bytes = Reader_.Buffered();
    Stop = BeforeStop(Bytes);
    if (Stop == Bytes.size() || Bytes[Stop] == EndOfFileMark) return false;
    return Bytes[Stop] != CR || Stop + 1 < Bytes.size();  // after a CR an LF may follow
  }
  // Moves past the line WholeLineAhead found, its line end included.
  void PassLine(std::span<const uint8_t> Bytes, size_t Stop) {
    const bool Cr = Bytes[Stop] == CR;
    LfLines_ = !Cr;
    Pass(Bytes.first(Stop + 1 + (Cr && Bytes[Stop + 1] == LF ? 1 : 0)));
  }
  // The three steps of a line at once (ReadField of the word, of the
  // definition, SkipLine) where the reader's buffer holds the whole line,
  // its CR or LF, and the byte after a CR: the most of every file. False,
  // with nothing read, elsewhere.
  bool TakeLine(WordText& Word, DefinitionText& Definition) {
    std::span<const uint8_t> Bytes;
    size_t Stop = 0;
    if (!WholeLineAhead(Bytes, Stop)) return false;
    const size_t WordChars = std::min<size_t>(Stop, WordWidth);
    Copy(Word, Bytes, 0, WordChars);
    Copy(Definition, Bytes, WordChars, std::min<size_t>(Stop - WordChars, DefinitionWidth));
    PassLine(Bytes, Stop);
    return true;
  }
  // The same in UTF-8 (ReadChars of the word, of the definition, SkipLine):
  // the word (WordChars its characters) and the definition as views of the
  // reader's buffer, valid until the next Peek.
  bool TakeUtf8Line(std::string_view& Word, int& WordChars, std::string_view& Definition) {
    std::span<const uint8_t> Bytes;
    size_t Stop = 0;
    if (!WholeLineAhead(Bytes, Stop)) return false;
    const auto* Line = reinterpret_cast<const char*>(Bytes.data());
    int DefinitionChars = 0;
    const size_t WordBytes = Utf8Field(Bytes.first(Stop), WordWidth, WordChars);
    const size_t DefinitionBytes =
        Utf8Field(Bytes.subspan(WordBytes, Stop - WordBytes), DefinitionWidth, DefinitionChars);
    Word = {Line, WordBytes};
    Definition = {Line + WordBytes, DefinitionBytes};
    PassLine(Bytes, Stop);
    return true;
  }
  // The same where the line comes in several of the reader's pieces: its
  // bytes up to its line end, or as many as the two fields may take (4 a
  // character), copied into Out, the fields found there, the reader left
  // after the bytes copied. Out has room for 64 bytes more, read and not
  // used.
  static constexpr size_t Utf8FieldsRoom = 4 * (WordWidth + DefinitionWidth);
  static constexpr size_t Utf8LineRoom = Utf8FieldsRoom + 64;
  void ReadUtf8Fields(char* Out, std::string_view& Word, int& WordChars,
                      std::string_view& Definition) {
    size_t Bytes = 0;
    while (Bytes < Utf8FieldsRoom && Peek() >= 0) {
      const std::span<const uint8_t> Buffered = Reader_.Buffered();
      const size_t Stop = BeforeStop(Buffered);
      const size_t Taken = std::min(Stop, Utf8FieldsRoom - Bytes);
      std::memcpy(Out + Bytes, Buffered.data(), Taken);
      Bytes += Taken;
      Pass(Buffered.first(Taken));
      if (Taken < Buffered.size()) break;  // at a line end, a 1Ah, or the room is full
    }
    uint64_t Starts[(Utf8FieldsRoom + 63) / 64];
    Utf8StartsOf({reinterpret_cast<const uint8_t*>(Out), Bytes}, Starts);
    // The definition starts where the word's field ended: at the start of a
    // character, which a field that starts there reads alike.
    int DefinitionChars = 0;
    const size_t WordBytes = Utf8FieldIn(Starts, 0, Bytes, WordWidth, WordChars);
    const size_t DefinitionBytes =
        Utf8FieldIn(Starts, WordBytes, Bytes, DefinitionWidth, DefinitionChars);
    Word = {Out, WordBytes};
    Definition = {Out + WordBytes, DefinitionBytes};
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

  // Moves past the UTF-8 byte-order mark that starts the file; false,
  // moving nothing, where it does not start with one.
  bool SkipMark() {
    if (Peek() < 0) return false;
    const std::span<const uint8_t> Bytes = Reader_.Buffered();
    const std::string_view Mark = unicode::kBom;
    if (Bytes.size() < Mark.size() || std::memcmp(Bytes.data(), Mark.data(), Mark.size()) != 0)
      return false;
    Pass(Bytes.first(Mark.size()));
    MarkSkipped_ = true;
    return true;
  }
  // Moves the read position back to Position, the start of a line already
  // read, to read it again.
  uint16_t SeekTo(uint64_t Position) {
    Searched_ = false;
    return Reader_.Seek(Position);
  }

  uint64_t Offset() const { return Reader_.Offset(); }
  // Data that is the byte-order mark alone is empty: its first line follows
  // the mark.
  bool EndsWithLineEnd() const {
    return (MarkSkipped_ && Offset() == unicode::kBom.size()) ||
           DataEndsWithLineEnd(Offset(), Last_);
  }
  // The last line end moved past was an LF alone.
  bool LfLines() const { return LfLines_; }
  // The data as far as the read position: its end, were it there.
  DataEnd EndHere() const {
    return {.Known = true,
            .Offset = Offset(),
            .Marked = false,
            .EndsWithLineEnd = EndsWithLineEnd(),
            .LfLines = LfLines_,
            .AfterMark = MarkSkipped_};
  }

 private:
  // The number of Bytes, the reader's buffered bytes, that come before the
  // first CR, LF or 1Ah among them. The buffer is searched once for all
  // three, into a mask of its stops; each field then finds its stop in the
  // mask, until the read position passes the bytes the mask covers.
  size_t BeforeStop(std::span<const uint8_t> Bytes) {
    const uint8_t* From = Bytes.data();
    const uint8_t* End = From + Bytes.size();
    for (;;) {
      if (!Searched_ || From < MaskFrom_ || From >= MaskFrom_ + MaskBytes) Search(From, End);
      for (size_t At = static_cast<size_t>(From - MaskFrom_); At < MaskBytes;
           At = (At / 64 + 1) * 64) {
        if (const uint64_t Word = Mask_[At / 64] >> (At % 64); Word != 0)
          return static_cast<size_t>(MaskFrom_ + At + std::countr_zero(Word) - Bytes.data());
      }
      // No stop among the bytes the mask covers: search on after them.
      if (End <= MaskFrom_ + MaskBytes) return Bytes.size();
      From = MaskFrom_ + MaskBytes;
      Searched_ = false;
    }
  }
  // The bytes of Piece, which BeforeStop has searched and which starts a
  // field, that belong to a field of at most Max characters (Chars their
  // number): from the starts of the characters of the searched bytes, found
  // once for all the fields in them.
  size_t Utf8Field(std::span<const uint8_t> Piece, int Max, int& Chars) {
    const uint8_t* From = Piece.data();
    if (!Searched_ || From < MaskFrom_ || From + Piece.size() > MaskFrom_ + MaskCount_) {
      Utf8Count Count;
      const size_t Taken = Utf8FieldBytes(Piece, Max, Count);
      Chars = Count.Chars;
      return Taken;
    }
    if (!StartsFound_) FindStarts();
    const size_t First = static_cast<size_t>(From - MaskFrom_);
    return Utf8FieldIn(Starts_, First, First + Piece.size(), Max, Chars);
  }
  // Marks, in Starts_, where the characters of the searched bytes start, as
  // the reading of a field that starts at MaskFrom_ finds them.
  void FindStarts() {
    uint64_t Kinds[2][4] = {};
    for (size_t Piece = 0; Piece < MaskCount_; Piece += 16) {
      const Utf8Kinds K = Utf8KindsOf(MaskFrom_ + Piece, std::min<size_t>(16, MaskCount_ - Piece));
      if ((K.Continuation | K.Lead1) == 0) continue;  // no byte above 7Fh that counts
      uint64_t* Word = Kinds[Piece / 64];
      const int Shift = static_cast<int>(Piece % 64);
      Word[0] |= static_cast<uint64_t>(K.Continuation) << Shift;
      Word[1] |= static_cast<uint64_t>(K.Lead1) << Shift;
      Word[2] |= static_cast<uint64_t>(K.Lead2) << Shift;
      Word[3] |= static_cast<uint64_t>(K.Lead3) << Shift;
    }
    const uint64_t None[4] = {};
    Starts_[0] = Utf8Starts64(None, Kinds[0]);
    Starts_[1] = Utf8Starts64(Kinds[0], Kinds[1]);
    StartsFound_ = true;
  }
  // Marks, in Mask_, the CRs, LFs and 1Ahs of the MaskBytes bytes from From
  // that lie before End.
  void Search(const uint8_t* From, const uint8_t* End) {
    MaskFrom_ = From;
    Mask_[0] = Mask_[1] = 0;
    const size_t Count = std::min<size_t>(static_cast<size_t>(End - From), MaskBytes);
    MaskCount_ = Count;
    StartsFound_ = false;
    for (size_t Piece = 0; Piece < Count; Piece += 16) {
      uint8_t Bytes16[16] = {};
      const uint8_t* Part = From + Piece;
      if (Count - Piece < 16) {
        std::memcpy(Bytes16, Part, Count - Piece);
        Part = Bytes16;
      }
      Mask_[Piece / 64] |= static_cast<uint64_t>(LineStops16(Part)) << (Piece % 64);
    }
    Searched_ = true;
  }
  // Count bytes of Bytes from From into Field: where the buffer holds the
  // field's whole room, in one copy of a known size (the characters past
  // Count are not the field's).
  template <int N>
  static void Copy(BoundedText<N>& Field, std::span<const uint8_t> Bytes, size_t From,
                   size_t Count) {
    if (Bytes.size() - From >= N)
      std::memcpy(Field.Chars, Bytes.data() + From, N);
    else
      std::memcpy(Field.Chars, Bytes.data() + From, Count);
    Field.Len = static_cast<uint8_t>(Count);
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
  bool MarkSkipped_ = false;  // the file starts with the byte-order mark, moved past
  bool LfLines_;
  // The stops among the MaskBytes bytes from MaskFrom_ (bit i for byte i),
  // once Searched_ says the buffer has been searched.
  static constexpr size_t MaskBytes = 128;
  bool Searched_ = false;
  const uint8_t* MaskFrom_ = nullptr;
  uint64_t Mask_[MaskBytes / 64] = {};
  size_t MaskCount_ = 0;  // the bytes searched, from MaskFrom_
  // In a UTF-8 list, where the characters of those bytes start (bit i for
  // byte i), once StartsFound_ says they have been found.
  bool StartsFound_ = false;
  uint64_t Starts_[MaskBytes / 64] = {};
};

// Whether Text is ASCII alone, eight bytes at a time.
bool Ascii(std::string_view Text) {
  uint64_t High = 0;
  size_t At = 0;
  for (; At + 8 <= Text.size(); At += 8) {
    uint64_t Group;
    std::memcpy(&Group, Text.data() + At, 8);
    High |= Group;
  }
  for (; At < Text.size(); ++At) High |= static_cast<unsigned char>(Text[At]);
  return (High & 0x8080808080808080u) == 0;
}

// Reads the lines from Point (the state after the last line read) to the
// end of the data: ReadLine(Lines) reads one, from its start to past its line
// end, and returns a failure to stop at. Returns a failure with Point at the
// last whole line read. With Most, at most that many lines: Ended then tells
// whether the data has ended (or a failure stopped the read) or more lines
// follow.
template <class ReadOneLine>
std::optional<ListFailure> ReadLines(ListReader& Lines, ReadOneLine&& ReadLine, ReadPoint& Point,
                                     int32_t Most = INT32_MAX, bool* Ended = nullptr) {
  Point.End.Known = true;
  if (Ended != nullptr) *Ended = true;
  while (!Lines.AtEndOfData()) {
    if (Most-- == 0) {
      if (Ended != nullptr) *Ended = false;
      return std::nullopt;
    }
    const uint64_t Start = Lines.Offset();
    if (std::optional<ListFailure> F = ReadLine(Lines)) return F;
    Point = {.Count = Point.Count + 1, .LastLineStart = Start, .End = Lines.EndHere()};
  }
  if (Lines.Error() != 0) return ListFailure{Lines.Error(), at::LoadRead};
  Point.End.Marked = Lines.Peek() == EndOfFileMark;
  if (Lines.Error() != 0) return ListFailure{Lines.Error(), at::LoadRead};
  return std::nullopt;
}

// Reads entries from Point to the end of the data (at most Most) in encoding
// Current, giving each to Keep, which returns a failure to stop at:
// Keep(Word, Definition) with the bounded texts of a code page 437 list,
// Keep(Word, ReadChars, Definition) with the text of a UTF-8 one. While
// Unsettled (the request, when the list's bytes have not said its encoding
// yet) the first non-ASCII character read settles it (Keep.Settle), and its
// line is read again when the other encoding reads it; a file that starts
// with the byte-order mark settles it at once.
template <class KeepEntry>
std::optional<ListFailure> ReadEntries(ListReader& Lines, unicode::Encoding Current,
                                       const unicode::EncodingRequest* Unsettled, KeepEntry&& Keep,
                                       ReadPoint& Point, int32_t Most = INT32_MAX,
                                       bool* Ended = nullptr) {
  WordText Word;
  DefinitionText Definition;
  // A UTF-8 entry's fields: 4 bytes a character at most.
  char Utf8Line[ListReader::Utf8LineRoom] = {};
  if (Lines.Offset() == 0 && (Current == unicode::Encoding::kUtf8 || Unsettled != nullptr) &&
      Lines.SkipMark()) {
    Current = unicode::Encoding::kUtf8;
    if (Unsettled != nullptr) {
      Unsettled = nullptr;
      if (auto F = Keep.Settle(Current)) return F;
    }
    Point.End.Offset = Lines.Offset();
  }
  unicode::EvidenceScan Scan;
  const int32_t First = Point.Count;
  std::string_view WordBytes, DefinitionBytes;
  int WordChars = 0;
  const auto Read = [&](ListReader& Line) {
    if (Current == unicode::Encoding::kUtf8) {
      if (Line.TakeUtf8Line(WordBytes, WordChars, DefinitionBytes)) return;
      Line.ReadUtf8Fields(Utf8Line, WordBytes, WordChars, DefinitionBytes);
      Line.SkipLine();
    } else {
      if (!Line.TakeLine(Word, Definition)) {
        Line.ReadField(Word);
        Line.ReadField(Definition);
        Line.SkipLine();
      }
      WordBytes = Word.view();
      DefinitionBytes = Definition.view();
    }
  };
  std::optional<ListFailure> F = ReadLines(
      Lines,
      [&](ListReader& Line) -> std::optional<ListFailure> {
        const uint64_t Start = Line.Offset();
        Read(Line);
        if (Line.Error() != 0) return ListFailure{Line.Error(), at::LoadRead};
        // Once the scan has passed the file's first bytes (where a byte-order
        // mark would stand), a line of ASCII alone tells it nothing.
        if (Unsettled != nullptr &&
            (Point.Count == First || !Ascii(WordBytes) || !Ascii(DefinitionBytes))) {
          Scan.Feed(WordBytes);
          Scan.Feed(DefinitionBytes);
          Scan.Feed("\n");  // what ends the line is no part of a character
          if (Scan.Decided()) {
            const unicode::Encoding Said =
                unicode::Resolve(Scan.End(), *Unsettled).value_or(Current);
            Unsettled = nullptr;
            if (auto F = Keep.Settle(Said)) return F;
            if (Said != Current) {
              Current = Said;
              if (const uint16_t Error = Line.SeekTo(Start))
                return ListFailure{Error, at::LoadRead};
              Read(Line);
              if (Line.Error() != 0) return ListFailure{Line.Error(), at::LoadRead};
            }
          }
        }
        return Current == unicode::Encoding::kUtf8 ? Keep(WordBytes, WordChars, DefinitionBytes)
                                                   : Keep(Word, Definition);
      },
      Point, Most, Ended);
  if (F) return F;
  // The data ended with a lead byte whose character it cut short: that said
  // code page 437 (a byte either reading takes as one character). Data of
  // ASCII alone settles nothing.
  if (Unsettled != nullptr && (Ended == nullptr || *Ended)) {
    if (const unicode::Evidence Said = Scan.End(); Said != unicode::Evidence::kNone) {
      if (auto G = Keep.Settle(unicode::Resolve(Said, *Unsettled).value_or(Current))) return G;
    }
  }
  return std::nullopt;
}

// Each entry read, into the main list.
struct IntoList {
  MainList& List;
  static std::optional<ListFailure> Kept(MainList::Shortage S) {
    if (S == MainList::Shortage::None) return std::nullopt;
    return NoMemoryFor(S, at::LoadText, at::LoadIndex, at::LoadTables);
  }
  std::optional<ListFailure> operator()(const WordText& Word,
                                        const DefinitionText& Definition) const {
    return Kept(List.Add(Word, Definition));
  }
  std::optional<ListFailure> operator()(std::string_view Word, int ReadChars,
                                        std::string_view Definition) const {
    return Kept(List.Add(Word, ReadChars, Definition));
  }
  std::optional<ListFailure> Settle(unicode::Encoding E) const {
    return Kept(List.SetEncoding(E, true));
  }
};

// The same, into List, which holds Point's entries, in the list's encoding;
// Request settles it while the list's bytes have not.
std::optional<ListFailure> ReadEntries(ListReader& Lines, MainList& List,
                                       const unicode::EncodingRequest& Request, ReadPoint& Point,
                                       int32_t Most = INT32_MAX, bool* Ended = nullptr) {
  return ReadEntries(Lines, List.Encoding(), List.EncodingSettled() ? nullptr : &Request,
                     IntoList{List}, Point, Most, Ended);
}

// Each entry read, to a visitor.
struct ToVisitor {
  EntryVisitor& Visit;
  const ReadPoint& Point;
  std::optional<ListFailure> operator()(const WordText& Word,
                                        const DefinitionText& Definition) const {
    Visit.Take(Point.Count + 1, Word, Definition);
    return std::nullopt;
  }
  std::optional<ListFailure> operator()(std::string_view Word, int,
                                        std::string_view Definition) const {
    Visit.TakeUtf8(Point.Count + 1, Word, Definition);
    return std::nullopt;
  }
  std::optional<ListFailure> Settle(unicode::Encoding) const { return std::nullopt; }
};

// The file still holds the data that a list was read from, as far as its end
// can tell: the file reaches that end, and the bytes before it end the way
// they did. A 1Ah that stood there may be gone: an append writes over it.
bool EndStillStands(dos::Handle File, uint64_t Size, const DataEnd& End) {
  bool Matches = false;
  return Size >= End.Offset && EndBytesMatch(File, End, false, Matches) == 0 && Matches;
}

// Reads from Point on, the reader standing there, into List cut to Point's
// entries, and leaves Point at the last whole entry read.
std::optional<ListFailure> ReadFrom(dos::TextReader& Reader, MainList& List, ReadPoint& Point,
                                    const unicode::EncodingRequest& Request) {
  List.CutTo(Point.Count);
  ListReader Lines(Reader, Point.End.LfLines);
  return ReadEntries(Lines, List, Request, Point);
}

}  // namespace

// Reads exactly Count bytes at Position.
uint16_t ReadAt(dos::Handle File, uint64_t Position, uint8_t* Buffer, uint32_t Count) {
  if (const uint16_t Error = dos::Seek(File, Position)) return Error;
  uint32_t Got = 0;
  if (const uint16_t Error = dos::Read(File, Buffer, Count, Got)) return Error;
  return Got == Count ? 0 : dos::ReadPastEnd;  // the file is shorter than its size said
}

uint16_t EndBytesMatch(dos::Handle File, const DataEnd& End, bool WithMark, bool& Matches) {
  Matches = false;
  // Three bytes before the end, to tell data that is the byte-order mark
  // alone (which ends as empty data does).
  const uint32_t Before = End.Offset < 3 ? static_cast<uint32_t>(End.Offset) : 3;
  const uint32_t Count = Before + (WithMark ? 1 : 0);
  uint8_t Bytes[4] = {};
  if (Count > 0) {
    if (const uint16_t Error = ReadAt(File, End.Offset - Before, Bytes, Count)) return Error;
  }
  if (WithMark && Bytes[Before] != EndOfFileMark) return 0;
  const int Last = Before >= 1 ? Bytes[Before - 1] : -1;
  const int BeforeLast = Before >= 2 ? Bytes[Before - 2] : -1;
  const std::string_view Mark = unicode::kBom;
  const bool MarkAlone = End.AfterMark && End.Offset == Mark.size() &&
                         std::memcmp(Bytes, Mark.data(), Mark.size()) == 0;
  const bool LineEnd = MarkAlone || DataEndsWithLineEnd(End.Offset, Last);
  // A line end there tells the kind of the lines too.
  const bool LfLines = Last == LF && BeforeLast != CR;
  Matches = LineEnd == End.EndsWithLineEnd &&
            (!LineEnd || End.Offset == 0 || MarkAlone || LfLines == End.LfLines);
  return 0;
}

std::optional<ListFailure> ReadDataEnd(dos::TextReader& Reader, DataEnd& End, bool MarkIsData) {
  ListReader Lines(Reader, false);
  ReadPoint Point;
  // The byte-order mark is no line of the data, unless the list is code
  // page 437.
  if (!MarkIsData) Lines.SkipMark();
  if (Lines.Error() != 0) return ListFailure{Lines.Error(), at::LoadRead};
  Point.End = Lines.EndHere();
  std::optional<ListFailure> F = ReadLines(
      Lines,
      [](ListReader& Line) -> std::optional<ListFailure> {
        Line.SkipLine();
        if (Line.Error() != 0) return ListFailure{Line.Error(), at::LoadRead};
        return std::nullopt;
      },
      Point);
  End = Point.End;
  return F;
}

struct ListRead::Progress {
  Progress(dos::TextReader& Reader) : Lines(Reader, false) {}
  ListReader Lines;
  ReadPoint Point;
};

ListRead::ListRead(dos::TextReader& Reader, MainList& List, const unicode::EncodingRequest& Request)
    : List_(List), Request_(Request), Progress_(std::make_unique<Progress>(Reader)) {
  List_.CutTo(0);
}

ListRead::~ListRead() = default;

bool ListRead::Step(int32_t Entries) {
  if (Ended_) return true;
  Failure_ = ReadEntries(Progress_->Lines, List_, Request_, Progress_->Point, Entries, &Ended_);
  return Ended_;
}

const ReadPoint& ListRead::Point() const {
  return Progress_->Point;
}

Starting StartingEncoding(const unicode::EncodingRequest& Request) {
  if (Request.option) return {*Request.option, true};
  return {unicode::Resolve(unicode::Evidence::kNone, Request).value_or(unicode::Encoding::kCp437),
          false};
}

uint16_t ReadEvidence(dos::TextReader& Reader, unicode::Evidence& Evidence) {
  unicode::EvidenceScan Scan;
  for (;;) {
    int Byte = -1;
    if (const uint16_t Error = Reader.Peek(Byte)) return Error;
    if (Byte < 0) break;
    const std::span<const uint8_t> Bytes = Reader.Buffered();
    const auto* Mark =
        static_cast<const uint8_t*>(std::memchr(Bytes.data(), EndOfFileMark, Bytes.size()));
    const size_t Data = Mark == nullptr ? Bytes.size() : static_cast<size_t>(Mark - Bytes.data());
    Scan.Feed(std::string_view(reinterpret_cast<const char*>(Bytes.data()), Data));
    if (Mark != nullptr || Scan.Decided()) break;
    Reader.Advance(static_cast<uint32_t>(Bytes.size()));
  }
  Evidence = Scan.End();
  return Reader.Seek(0);
}

std::optional<ListFailure> ReadEach(dos::TextReader& Reader, EntryVisitor& Visit,
                                    unicode::Encoding Encoding, bool Settled,
                                    const unicode::EncodingRequest& Request) {
  ListReader Lines(Reader, false);
  ReadPoint Point;
  return ReadEntries(Lines, Encoding, Settled ? nullptr : &Request, ToVisitor{Visit, Point}, Point);
}

std::optional<ListFailure> ReadChanges(dos::TextReader& Reader, MainList& List, ReadState& State,
                                       const unicode::EncodingRequest& Request,
                                       int32_t* FirstRead) {
  dos::FileStamp Opened;
  if (const uint16_t Error = dos::Stamp(Reader.handle(), Opened))
    return ListFailure{Error, at::LoadStamp};
  // The same file, grown or as it was: lines appended. At the same size
  // with its times moved on it was written anew in place (a word replaced by
  // another of its length), and is read afresh.
  const std::optional<dos::FileStamp>& Was = State.Stamp();
  const bool RewrittenInPlace =
      Was && Opened.size == Was->size &&
      (Opened.modified_ns != Was->modified_ns || Opened.changed_ns != Was->changed_ns);
  const bool SameFile = Was && Opened.device == Was->device && Opened.inode == Was->inode &&
                        !RewrittenInPlace &&
                        EndStillStands(Reader.handle(), Opened.size, State.End());
  // Where to read on from: after the last entry, or at its start when its
  // line had no end (what follows may be the rest of it); from the start of
  // another file.
  ReadPoint Point;
  if (SameFile && State.End().EndsWithLineEnd) {
    Point = {.Count = List.Count(), .LastLineStart = State.LastLineStart(), .End = State.End()};
  } else if (SameFile && List.Count() > 0) {
    Point = {.Count = List.Count() - 1,
             .LastLineStart = 0,
             .End = {.Known = true,
                     .Offset = State.LastLineStart(),
                     .Marked = false,
                     .EndsWithLineEnd = true,
                     .LfLines = State.End().LfLines,
                     .AfterMark = State.End().AfterMark}};
  }
  if (FirstRead != nullptr) *FirstRead = Point.Count + 1;
  if (!SameFile) {
    // Another file (one that another program converted, say): its encoding
    // afresh, as the load decides it.
    List.CutTo(0);
    const Starting Start = StartingEncoding(Request);
    if (const MainList::Shortage S = List.SetEncoding(Start.Encoding, Start.Settled);
        S != MainList::Shortage::None)
      return NoMemoryFor(S, at::LoadText, at::LoadIndex, at::LoadTables);
  }
  if (const uint16_t Error = Reader.Seek(Point.End.Offset)) return ListFailure{Error, at::LoadRead};
  std::optional<ListFailure> F = ReadFrom(Reader, List, Point, Request);
  // After a failure the next look reads on from the last whole entry.
  State.Read(Point, F ? std::nullopt : std::optional(Opened));
  return F;
}

}  // namespace entry
