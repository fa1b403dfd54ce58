/*
 * Makes a temporary folder that its destructor removes, and switches the working directory until
 * the destructor switches back; both destructors drop filesystem errors through error_code rather
 * than throw.
 */
#include "tests/support/scratch.h"

#include <stdlib.h>

#include <string>
#include <system_error>

namespace support {

namespace fs = std::filesystem;

ScratchDir::ScratchDir(std::string_view prefix) {
  std::error_code error;
  const fs::path tmp = fs::temp_directory_path(error);
  if (error) return;
  std::string pattern = (tmp / (std::string(prefix) + "XXXXXX")).string();
  // mkdtemp writes the final name over the X's in place; on failure path_ stays empty and the
  // destructor does nothing.
  if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

ScratchDir::~ScratchDir() {
  if (path_.empty()) return;
  // Modes a test took away (a read-only folder, an unreadable one) are put
  // back first, so that everything can go.
  std::error_code ignored;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // Runs before increment() enters the folder; links are skipped because permissions() would
    // follow them to their target.
    if (it->is_directory(ignored) && !it->is_symlink(ignored))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(path_, ignored);
}

InDirectory::InDirectory(const fs::path& dir) : before_(fs::current_path()) {
  fs::current_path(dir);
}

InDirectory::~InDirectory() {
  std::error_code ignored;
  fs::current_path(before_, ignored);
}

}  // namespace support
