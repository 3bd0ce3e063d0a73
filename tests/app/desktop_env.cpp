/*
 * ScopedEnv saves each variable's value, or its absence, before its first change, and its
 * destructor restores them. write_stand_in writes a script that appends its arguments to a record
 * file, and read_lines later splits that file back into lines.
 */
#include "desktop_env.h"

#include <cstdlib>
#include <fstream>

#include "support/temp_dir.h"

namespace gf::test {

ScopedEnv::~ScopedEnv() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
}

void ScopedEnv::set(const std::string& name, const std::optional<std::string>& value) {
  // Only a name's first set saves its old value, so after several sets of one variable the
  // destructor still restores the value it had before the first.
  if (!saved_.contains(name)) {
    const char* old = std::getenv(name.c_str());
    saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
  }
  if (value) {
    setenv(name.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name.c_str());
  }
}

void write_stand_in(const std::filesystem::path& folder, const std::string& name, const std::filesystem::path& record,
                    const std::string& body) {
  const std::filesystem::path script = folder / name;
  write_file(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + record.string() + "'; done\n" +
                         body + "\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
}

std::vector<std::string> read_lines(const std::filesystem::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace gf::test
