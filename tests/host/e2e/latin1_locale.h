// An ISO-8859-1 locale, for the tests of a locale whose characters are one
// byte each: built from the system's locale sources into a folder of the
// test's own, which LOCPATH names.
#pragma once

#include <filesystem>

#include "tests/support/process.h"

namespace e2e {

// Builds en_US.ISO-8859-1 in `locales` (made here); false where the system
// has no locale sources to build it from.
inline bool MakeLatin1Locale(const std::filesystem::path& locales) {
  std::filesystem::create_directory(locales);
  return support::Run({"localedef", "-i", "en_US", "-f", "ISO-8859-1",
                       (locales / "en_US.ISO-8859-1").string()})
             .status == 0;
}

}  // namespace e2e
