// What a field takes: the word editor, the definition editor and an import
// against each other and against the key classes, for every byte of code
// page 437.
#include <gtest/gtest.h>

#include <string>

#include "entry/lookup.h"
#include "list_fixture.h"
#include "picture.h"
#include "program_fixture.h"

namespace entry::testing {
namespace {

// The classes kcPrintable and kcSpace, and kcDigit in a definition.
bool ByTheClasses(Field F, int B) {
  if (B >= '0' && B <= '9') return F == Field::Definition;
  return B >= 0x20 && B <= 0xE1;
}

// Whether the editor of F, with "a" typed before the byte and "b" after it,
// hands back the three characters. The byte 00h is never typed: it begins an
// extended key.
bool EditorTakes(Field F, int B) {
  if (B == 0) return false;
  const std::string Typed3 = std::string("a") + static_cast<char>(B) + "b";
  host::Headless h;
  h.WriteFile("vocab.lst", "");
  const Keys Entry = F == Field::Word ? Typed(Typed3 + "\rd\r") : Typed("w\r" + Typed3 + "\r");
  TypeAll(h, Entry + Typed({host::F2}));
  RunProgram(h);
  return h.ReadFile("vocab.lst") ==
         (F == Field::Word ? ListLine(Typed3, "d") : ListLine("w", Typed3));
}

bool ImportTakes(Field F, int B) {
  const MainList List;
  ImportBatch Batch(List);
  const std::string Typed3 = std::string("a") + static_cast<char>(B) + "b";
  const RowCheck Check = F == Field::Word ? Batch.Add(Typed3, "", 1) : Batch.Add("w", Typed3, 1);
  if (Check.Why == Refusal::CannotHold) {
    EXPECT_EQ(Check.In, F) << B;
    EXPECT_EQ(Check.Character, B);
  }
  return Check.Why == Refusal::None;
}

TEST(Fields, TheEditorsAndTheImportTakeTheSameBytes) {
  for (const Field F : {Field::Word, Field::Definition}) {
    for (int B = 0; B < 256; ++B) {
      const bool Expected = ByTheClasses(F, B);
      EXPECT_EQ(FieldTakes(F, static_cast<uint8_t>(B)), Expected) << std::hex << B;
      EXPECT_EQ(EditorTakes(F, B), Expected) << "editor, byte " << std::hex << B;
      EXPECT_EQ(ImportTakes(F, B), Expected) << "import, byte " << std::hex << B;
    }
  }
}

}  // namespace
}  // namespace entry::testing
